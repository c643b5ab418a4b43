#include "service/state_file.h"

#include "common/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vardex {
namespace {

constexpr std::uint64_t kStateFileLimit = 64 * 1024;

}  // namespace

std::optional<std::string> ReadStateFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw FileError("Не удалось прочитать файл " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("Файл " + path + " не является обычным файлом");
    }
    // Opened without waiting and checked again: the file may have been replaced since.
    return ReadRegularFile(path, kStateFileLimit);
}

}  // namespace vardex
