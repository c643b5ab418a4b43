#include "common/files.h"
#include "fuzz_pieces.h"
#include "registry/dump_header.h"
#include "registry/unzip.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The checks read archives from files only: each run writes its bytes over the same
// file in a folder of this process's own, removed when the process ends.
class ScratchFile {
public:
    ScratchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vardex-fuzz-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_folder = pattern;
        m_path = m_folder + "/R_fuzz.zip";
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& write(std::string_view bytes) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        return m_path;
    }

private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    static ScratchFile scratch;
    const std::string_view data = vardex::fuzz::AsText(bytes, size);
    const std::string& path = scratch.write(data);
    try {
        vardex::CheckZipFile(path);
    } catch (const vardex::ZipError&) {
    }
    const std::string marker = vardex::ReadDumpUpdateTime(path);
    if (marker.size() > vardex::kDumpHeaderWindow * 3) {  // at most three UTF-8 bytes a byte
        std::abort();
    }
    vardex::DumpUpdateTimeOf(data);
    vardex::TUnZip unzip;
    try {
        unzip.OpenData(data);
        unzip.FileByName("dump.xml");
        unzip.FileByIndex(0);
    } catch (const vardex::ZipError&) {
    }
    return 0;
}
