#pragma once

#include "common/files.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// The name that stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// A file written where the user named it. "-" is standard output. A device or FIFO is
// written directly: replacing it would take the node away from everyone else. A symbolic
// link is followed to its target, which is then treated by what it is. A regular file, or
// none yet, is written as a PendingFile: under a temporary name, renamed at commit(), so
// that it is either the old file or the complete new one.
class OutputFile {
public:
    // Opens the device or FIFO, or creates the temporary file. Throws FileError.
    explicit OutputFile(std::string path, mode_t mode = 0644);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // As the user named it.
    const std::string& path() const { return m_path; }
    // Throws FileError.
    void write(std::string_view bytes);
    // A file a library may write the whole output to by its path, instead of write().
    // For a regular file it is the temporary file itself; for a stream, a temporary file
    // whose bytes commit() passes on. Throws FileError.
    const std::string& pathToWrite();
    // Completes the output. Throws FileError.
    void commit();

private:
    void closeStream();

    std::string m_path;
    std::optional<PendingFile> m_file;  // the regular file, or what a stream gets at commit
    int m_stream = -1;
    bool m_ownsStream = false;
};

// Whether the two named outputs are one file: both standard output, the same file after
// links are followed (same device and inode), or, where nothing exists yet, the same path
// once resolved.
bool SameOutput(const std::string& first, const std::string& second);

// The path with symbolic links in its last component followed until it names something
// that is not a link, or nothing at all. Throws FileError on a loop of links, and for a
// link of another user in a sticky or world-writable folder, which the kernel would not
// follow either.
std::string FollowLinks(const std::string& path);

}  // namespace vardex
