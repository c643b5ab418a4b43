#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vardex::test {

struct ZipEntry {
    std::string name;
    std::string content;
    bool stored = false;  // no compression, so the content lies in the file as it is
};

// Writes a ZIP archive with libzip, each file encrypted when a password is given; throws
// std::runtime_error on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries,
              const std::string& password = {});

}  // namespace vardex::test
