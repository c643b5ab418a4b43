#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// An archive that cannot be read; the message says why, in Russian.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A ZIP archive read wholly into memory: every file as its stored name and its content.
// Meant for small archives (downloaded modules, test fixtures); a registry archive is
// read entry by entry with ReadDumpUpdateTime and its kin instead.
class TUnZip {
public:
    // Reads every file of the archive, replacing what an earlier opening held. An entry
    // whose checksum does not match is kept as extracted. Throws ZipError when the data is
    // not a readable archive.
    void OpenData(std::string_view data);

    // The content of the first file stored under exactly this name (case-sensitive, path
    // included); empty when there is none.
    std::string FileByName(std::string_view name) const;
    // The content of the file at the position (from 0); empty outside the list.
    std::string FileByIndex(int index) const;

    const std::vector<std::string>& Names() const { return m_names; }

    // True when the data has at least two bytes and begins with "PK".
    static bool IsZipData(std::string_view data);

private:
    std::vector<std::string> m_names;
    std::vector<std::string> m_contents;
};

// Throws ZipError unless the file is a ZIP archive, whole, whose dump.xml can be unpacked:
// its first bytes are read, never the whole file.
void CheckZipFile(const std::string& path);

}  // namespace vardex
