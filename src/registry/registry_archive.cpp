/*
 * Opens a registry ZIP archive and serves its dump.xml as a DumpSource. The data is decompressed
 * by libzip, checked against excessive inflation and prefetched on a thread of its own. The small
 * dump.xml.sig beside it is served as well. readDump and summarize either read the prefetched
 * source alone or, given a second reader, share one decompression between the document reading and
 * that reader through ReadBeside. The constructor keeps the index of dump.xml, and rawDump opens
 * the entry by it.
 */
#include "registry/registry_archive.h"

#include "common/files.h"
#include "registry/dump_inflation.h"
#include "registry/prefetch_source.h"
#include "registry/unzip.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace vardex {
namespace {

std::string ZipReason(int code) {
    // libzip turns a code into text only through a zip_error_t, so one is set up, read and
    // finalized here. The message is copied into a std::string before zip_error_fini.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return reason;
}

// Runs `read` over a source of the dump while `alongside` reads the same bytes on a
// thread of its own; returns once both are done. When the reading fails, the reader
// beside gets the failure at its next read instead of the rest of the dump: its work
// (the signature's hash of a dump the command has refused) would only keep the user
// waiting.
template <typename Read>
auto ReadBeside(DumpSource raw, const DumpBytesReader& alongside, Read read) {
    // The first source feeds the reading and the second the reader beside. The faster of the two
    // runs at most the prefetch window ahead of the slower.
    auto [document, bytes] = PrefetchSharedSource(std::move(raw));
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    DumpSource guarded = [bytes = std::move(bytes), abandoned](char* buffer, size_t capacity) {
        if (abandoned->load()) {
            throw DumpError("чтение прервано: документ не прочитан");
        }
        return bytes(buffer, capacity);
    };
    std::exception_ptr besideFailure;
    // besideFailure is written on the thread and read only after join, which orders the two
    // accesses.
    std::thread beside([&alongside, &besideFailure, guarded = std::move(guarded)]() mutable {
        try {
            alongside(guarded);
        } catch (...) {
            besideFailure = std::current_exception();
        }
        guarded = nullptr;  // done: the reading goes on without waiting for it
    });
    try {
        auto result = read(document);
        document = nullptr;  // nor does the reader beside wait for the reading
        beside.join();
        if (besideFailure) {
            std::rethrow_exception(besideFailure);
        }
        return result;
    } catch (...) {
        // The flag is set before the document source is dropped, so the reader beside fails at its
        // next read instead of unpacking the rest alone. join then waits for it to finish.
        abandoned->store(true);
        document = nullptr;
        // joinable is false when the join above already ran and the exception is the rethrown
        // besideFailure. It is true when read itself threw.
        if (beside.joinable()) {
            beside.join();
        }
        throw;
    }
}

}  // namespace

RegistryArchive::RegistryArchive(const std::string& path) : m_path(path) {
    if (!FileExists(path)) {
        throw DumpError("Файл \"" + path + "\" не найден");
    }
    // libzip takes an empty file for an empty archive.
    int code = FileSizeOf(path) == 0 ? ZIP_ER_NOZIP : 0;
    if (code == 0) {
        // zip_open reports the cause through code. A null handle with ZIP_ER_NOZIP gets its own
        // message, as does an empty file.
        m_archive.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
    }
    if (!m_archive) {
        if (code == ZIP_ER_NOZIP) {
            throw DumpError("Файл \"" + path + "\" не является ZIP-архивом");
        }
        throw DumpError("Не удалось прочитать архив \"" + path + "\": " + ZipReason(code));
    }
    // With ZIP_FL_ENC_RAW, the stored name bytes must match dump.xml exactly. A negative index
    // means no such entry.
    m_dumpIndex = zip_name_locate(m_archive.get(), "dump.xml", ZIP_FL_ENC_RAW);
}

DumpSource RegistryArchive::dumpSource() const {
    return PrefetchSource(rawDump());
}

std::optional<std::string> RegistryArchive::dumpSignature() const {
    constexpr std::uint64_t kLargestSignature = 1 << 20;
    const zip_int64_t index = zip_name_locate(m_archive.get(), "dump.xml.sig", ZIP_FL_ENC_RAW);
    if (index < 0) {
        return std::nullopt;
    }
    try {
        // The limit passed is one past kLargestSignature, so a result longer than
        // kLargestSignature shows that the entry exceeds 1 MiB.
        std::string bytes =
            ReadZipEntry(m_archive.get(), zip_uint64_t(index), kLargestSignature + 1);
        if (bytes.size() > kLargestSignature) {
            throw DumpError("Файл dump.xml.sig в архиве \"" + m_path +
                            "\" больше 1 МиБ: это не подпись");
        }
        return bytes;
    } catch (const ZipError& e) {
        throw DumpError("Не удалось прочитать dump.xml.sig из архива \"" + m_path +
                        "\": " + e.what());
    }
}

DumpSource RegistryArchive::rawDump() const {
    std::shared_ptr<zip_file_t> file;
    try {
        file = OpenZipEntry(m_archive.get(), zip_uint64_t(m_dumpIndex));
    } catch (const ZipError& e) {
        throw DumpError("Не удалось прочитать архив \"" + m_path + "\": " + e.what());
    }
    // The lambda keeps the zip file open through its shared_ptr. It also counts unpacked bytes
    // across calls, so InflatedBeyondADump compares the running total with the packed size.
    return [file, path = m_path, packed = packedDumpSize(), unpacked = std::uint64_t(0)](
               char* buffer, size_t capacity) mutable -> size_t {
        const zip_int64_t n = zip_fread(file.get(), buffer, capacity);
        if (n >= 0) {
            unpacked += std::uint64_t(n);
            if (InflatedBeyondADump(unpacked, packed)) {
                throw DumpError(
                    "Архив \"" + path +
                    "\" отвергнут: dump.xml в нем распаковывается в объем, более чем в " +
                    std::to_string(kMostDumpInflation) + " раз превышающий сжатый (" +
                    std::to_string(packed) +
                    " байт); реестр так не сжимается, архив поврежден или подделан");
            }
            return size_t(n);
        }
        // A checksum mismatch shows only at the end: the entry is taken as extracted.
        if (zip_error_code_zip(zip_file_get_error(file.get())) == ZIP_ER_CRC) {
            return 0;
        }
        throw DumpError("Не удалось распаковать dump.xml из архива \"" + path +
                        "\": " + zip_file_strerror(file.get()));
    };
}

std::uint64_t RegistryArchive::packedDumpSize() const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const std::uint64_t fileSize = FileSizeOf(m_path);
    if (zip_stat_index(m_archive.get(), zip_uint64_t(m_dumpIndex), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_COMP_SIZE)) {
        // Without a valid compressed size from the directory, the size of the archive file is used
        // as the packed size.
        return fileSize;
    }
    // The directory may claim more than the file holds.
    return std::min<std::uint64_t>(stat.comp_size, fileSize);
}

bool RegistryArchive::readDump(DumpVisitor& visitor, const DumpBytesReader& alongside) const {
    if (!hasDump()) {
        // With no dump.xml, the visitor still gets its header call, with empty fields, and no
        // entries.
        visitor.header({});
        return true;
    }
    if (!alongside) {
        // Without a second reader, the prefetched source from dumpSource is enough. ReadBeside
        // builds its own shared prefetch from rawDump.
        return ReadDump(dumpSource(), visitor);
    }
    return ReadBeside(rawDump(), alongside,
                      [&](const DumpSource& document) { return ReadDump(document, visitor); });
}

void RegistryArchive::requireDump() const {
    if (!hasDump()) {
        throw DumpError("В архиве \"" + m_path + "\" нет файла dump.xml: это не архив реестра");
    }
}

std::optional<DumpSummary> RegistryArchive::summarize(const std::function<bool()>& stopRequested,
                                                      const DumpBytesReader& alongside) const {
    if (!hasDump()) {
        // An archive without dump.xml summarizes as an empty header and zero entries, never as
        // nullopt.
        return DumpSummary{};
    }
    if (!alongside) {
        return SummarizeDump(dumpSource(), stopRequested);
    }
    return ReadBeside(rawDump(), alongside, [&](const DumpSource& document) {
        return SummarizeDump(document, stopRequested);
    });
}

}  // namespace vardex
