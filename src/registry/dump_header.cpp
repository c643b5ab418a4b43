#include "registry/dump_header.h"

#include "common/cp1251.h"
#include "registry/zip_handle.h"

namespace vardex {

std::string DumpUpdateTimeOf(std::string_view dumpStart) {
    constexpr std::string_view kAttribute = "updateTime=\"";
    const std::string_view window = dumpStart.substr(0, kDumpHeaderWindow);
    const size_t at = window.find(kAttribute);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t begin = at + kAttribute.size();
    const size_t end = window.find('"', begin);
    if (end == std::string_view::npos) {
        return {};
    }
    return Cp1251ToUtf8(window.substr(begin, end - begin));
}

std::string ReadDumpUpdateTime(const std::string& path) {
    try {
        const ZipArchive archive = OpenZipFile(path);
        const zip_int64_t index = zip_name_locate(archive.get(), "dump.xml", ZIP_FL_ENC_RAW);
        if (index < 0) {
            return {};
        }
        return DumpUpdateTimeOf(
            ReadZipEntry(archive.get(), zip_uint64_t(index), kDumpHeaderWindow));
    } catch (...) {
        return {};
    }
}

}  // namespace vardex
