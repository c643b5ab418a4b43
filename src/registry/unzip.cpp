/*
 * Reads small ZIP archives whole into memory, and checks a registry archive on disk. TUnZip keeps
 * names and contents in two parallel vectors, filled together by OpenData, so a position in one is
 * the same position in the other. CheckZipFile opens the file, finds dump.xml and unpacks only its
 * first kDumpHeaderWindow bytes.
 */
#include "registry/unzip.h"

#include "common/files.h"
#include "registry/dump_header.h"
#include "registry/zip_handle.h"

#include <zip.h>

namespace vardex {

void TUnZip::OpenData(std::string_view data) {
    // Both lists are cleared first. A throw during reading leaves only the files read before it.
    m_names.clear();
    m_contents.clear();
    const ZipArchive archive = OpenZipInMemory(data);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    m_names.reserve(size_t(count));
    m_contents.reserve(size_t(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive.get(), zip_uint64_t(index), ZIP_FL_ENC_RAW);
        if (!name) {
            throw ZipError("Не удалось прочитать архив: " +
                           std::string(zip_strerror(archive.get())));
        }
        const std::string_view stored(name);
        // Names ending in a slash or backslash are folders and are skipped, so Names() and the
        // positions count files only.
        if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\')) {
            continue;  // a folder entry
        }
        m_contents.push_back(ReadZipEntry(archive.get(), zip_uint64_t(index), kWholeEntry));
        m_names.emplace_back(stored);
    }
}

std::string TUnZip::FileByName(std::string_view name) const {
    // The search is linear, and the first match wins when a name is stored twice.
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name) {
            return m_contents[i];
        }
    }
    return {};
}

std::string TUnZip::FileByIndex(int index) const {
    if (index < 0 || size_t(index) >= m_contents.size()) {
        return {};
    }
    return m_contents[size_t(index)];
}

void CheckZipFile(const std::string& path) {
    // No consistency check of local headers against the directory: archivers differ there
    // (times, extra fields) and every unzip tool reads such archives all the same.
    int code = FileSizeOf(path) == 0 ? ZIP_ER_NOZIP : 0;  // libzip: an empty archive
    ZipArchive archive(code == 0 ? zip_open(path.c_str(), ZIP_RDONLY, &code) : nullptr);
    if (!archive) {
        zip_error_t error;
        // The code from zip_open, or the not-a-zip code for an empty file, is turned into libzip's
        // message.
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("Полученный архив реестра поврежден: " + reason);
    }
    const zip_int64_t index = zip_name_locate(archive.get(), "dump.xml", ZIP_FL_ENC_RAW);
    if (index < 0) {
        throw ZipError("В полученном архиве реестра нет файла dump.xml");
    }
    std::string start;
    try {
        start = ReadZipEntry(archive.get(), zip_uint64_t(index), kDumpHeaderWindow);
    } catch (const ZipError& e) {
        throw ZipError("Не удалось прочитать dump.xml из полученного архива реестра: " +
                       std::string(e.what()));
    }
    // A dump.xml that unpacks to no bytes is rejected.
    if (start.empty()) {
        throw ZipError("Файл dump.xml в полученном архиве реестра пуст");
    }
}

bool TUnZip::IsZipData(std::string_view data) {
    return data.size() >= 2 && data[0] == 'P' && data[1] == 'K';
}

}  // namespace vardex
