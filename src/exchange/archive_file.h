#pragma once

#include "common/base64.h"
#include "exchange/download_limits.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vardex {

// A registry archive arriving as Base64 text. The bytes go into a hidden temporary file
// in the archive's folder; only commit() gives the file its name, after it is on disk.
// A file that is never committed is removed, so a failed download leaves nothing behind
// and never touches the archives already in the folder. A download that grows beyond the
// archive size limit, or leaves the disk less free space than the limits' margin, stops
// with DownloadLimitError.
class IncomingArchive {
public:
    // Creates the folder with its missing parents and the temporary file in it, after
    // removing the temporary files that killed downloads left there. The file stays locked
    // (flock) until it has its name or is removed, so a temporary file nobody holds
    // locked belongs to no live download, whatever its age. Throws FileError, or
    // DownloadLimitError when the disk is short of space from the start.
    explicit IncomingArchive(const std::string& folder, const DownloadLimits& limits = {});
    ~IncomingArchive();
    IncomingArchive(const IncomingArchive&) = delete;
    IncomingArchive& operator=(const IncomingArchive&) = delete;

    // Decodes the next piece of Base64 text (characters outside the alphabet skipped) and
    // writes its bytes. Throws FileError (a full disk, for example) or DownloadLimitError.
    void append(std::string_view base64);

    std::uint64_t size() const { return m_written + m_buffer.size(); }

    // Flushes the file to disk, lets `check` see the complete file under its temporary
    // path (it throws to refuse it), and renames it to `path` in the same folder. A file
    // already there is never replaced: the archive then takes the first free name
    // "<name>-2.zip", "<name>-3.zip", ... unless one of the names before it holds the same
    // bytes, which leaves that file as the saved one (its modification time now) and drops
    // the new copy. Returns the path it was saved under. On any failure the temporary file
    // is removed.
    using Check = std::function<void(const std::string& tempPath)>;
    std::string commit(const std::string& path, const Check& check = {});

private:
    void flush();
    void checkFreeSpace() const;

    std::string m_folder;
    std::string m_tempPath;
    int m_fd = -1;
    Base64StreamDecoder m_decoder;
    std::string m_buffer;
    std::uint64_t m_written = 0;
    DownloadLimits m_limits;
    std::uint64_t m_nextSpaceCheck = 0;  // m_written at which the free space is asked again
};

}  // namespace vardex
