/*
 * Builds ZIP files for tests with libzip. It creates or truncates the path, then adds each entry
 * as either a folder or a file from memory. A file is optionally stored uncompressed and, when a
 * password is given, AES-256 encrypted. On any failure the archive is discarded and
 * std::runtime_error is thrown.
 */
#include "zip_fixture.h"

#include <zip.h>

#include <stdexcept>

namespace vardex::test {

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries,
              const std::string& password) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        throw std::runtime_error("zip_open failed for " + path);
    }
    for (const ZipEntry& entry : entries) {
        // A name ending in '/' becomes a directory entry, and its content is ignored.
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        zip_int64_t index = -1;
        if (folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // When the add fails, the source still belongs to the caller and is freed here; index
            // stays negative and reaches the throw below.
            if (index < 0) {
                zip_source_free(source);
            } else {
                if (entry.stored) {
                    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
                }
                // Encryption is set per file and only for files, so folder entries are never
                // encrypted.
                if (!password.empty() &&
                    zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256,
                                            password.c_str()) != 0) {
                    zip_discard(archive);
                    throw std::runtime_error("cannot encrypt " + entry.name);
                }
            }
        }
        if (index < 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.name);
        }
    }
    // zip_close does the actual writing; when it fails the archive is still open, so it is
    // discarded before throwing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

}  // namespace vardex::test
