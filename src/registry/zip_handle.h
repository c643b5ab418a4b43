#pragma once

#include <zip.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace vardex {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipEntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntryFile = std::unique_ptr<zip_file_t, ZipEntryCloser>;

inline constexpr std::uint64_t kWholeEntry = std::numeric_limits<std::uint64_t>::max();

// Throw ZipError with libzip's reason.
ZipArchive OpenZipInMemory(std::string_view data);
ZipArchive OpenZipFile(const std::string& path);

// Opens an entry for reading. Throws ZipError with the reason, in words of its own for an
// encrypted entry, which cannot be read without its password.
ZipEntryFile OpenZipEntry(zip_t* archive, zip_uint64_t index);

// Up to `limit` bytes from the start of an entry, uncompressed. A checksum mismatch at
// the end of the entry is not an error: damaged entries are kept as extracted.
std::string ReadZipEntry(zip_t* archive, zip_uint64_t index, std::uint64_t limit);

}  // namespace vardex
