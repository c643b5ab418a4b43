/*
 * Opens ZIP archives and their entries with libzip. The handles are wrapped in owning pointers,
 * and each failure becomes a ZipError whose message carries libzip's reason. ReadZipEntry opens an
 * entry through OpenZipEntry and reads it in 64 KiB pieces, up to a byte limit.
 */
#include "registry/zip_handle.h"

#include "registry/unzip.h"

#include <algorithm>

namespace vardex {
namespace {

[[noreturn]] void ThrowZipError(zip_error_t& error) {
    // The text is copied before zip_error_fini releases the error that owns it.
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipError("Не удалось прочитать архив: " + text);
}

}  // namespace

ZipArchive OpenZipInMemory(std::string_view data) {
    zip_error_t error;
    // The error starts as not-a-zip, so that a throw for empty data has a reason.
    zip_error_init_with_code(&error, ZIP_ER_NOZIP);
    if (data.empty()) {
        ThrowZipError(error);  // libzip would take it for an empty archive
    }
    // With flag 0, libzip never frees the data, which must stay valid for as long as the archive
    // is open.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) {
        ThrowZipError(error);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // The source is freed here only because opening failed; on success, the archive owns it.
        zip_source_free(source);
        ThrowZipError(error);
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

ZipArchive OpenZipFile(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        ThrowZipError(error);
    }
    return ZipArchive(archive);
}

ZipEntryFile OpenZipEntry(zip_t* archive, zip_uint64_t index) {
    ZipEntryFile file(zip_fopen_index(archive, index, 0));
    if (file) {
        return file;
    }
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    // When the name cannot be read, the message uses a general word for the archive instead.
    const std::string entry = name ? std::string(name) : "архива";
    switch (zip_error_code_zip(zip_get_error(archive))) {
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            throw ZipError("Файл " + entry + " в архиве зашифрован, без пароля его не прочитать");
        default:
            throw ZipError("Не удалось распаковать файл " + entry + ": " +
                           std::string(zip_strerror(archive)));
    }
}

std::string ReadZipEntry(zip_t* archive, zip_uint64_t index, std::uint64_t limit) {
    const ZipEntryFile file = OpenZipEntry(archive, index);
    std::string content;
    char buffer[65536];
    // Reading ends at the limit, at the end of the entry, or at a checksum mismatch. A limit of
    // 100000 reads 65536 bytes, then 34464.
    while (content.size() < limit) {
        const std::uint64_t wanted = std::min<std::uint64_t>(sizeof buffer, limit - content.size());
        const zip_int64_t n = zip_fread(file.get(), buffer, wanted);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A checksum error keeps what was read so far instead of throwing.
            if (zip_error_code_zip(zip_file_get_error(file.get())) == ZIP_ER_CRC) {
                break;
            }
            throw ZipError("Не удалось распаковать файл архива: " +
                           std::string(zip_file_strerror(file.get())));
        }
        content.append(buffer, size_t(n));
    }
    return content;
}

}  // namespace vardex
