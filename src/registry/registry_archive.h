#pragma once

#include "registry/dump_reader.h"
#include "registry/zip_handle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vardex {

// Reads dump.xml's bytes beside a reading of the document, on a thread of its own, from
// the same unpacking (the check of the signature): gets them as a source.
using DumpBytesReader = std::function<void(const DumpSource& bytes)>;

// A stored registry archive whose dump.xml is read straight out of the ZIP, block by
// block, never unpacked whole.
class RegistryArchive {
public:
    // Throws DumpError: "Файл "PATH" не найден" when there is no file at the path, and a
    // Russian reason when it is no readable ZIP archive.
    explicit RegistryArchive(const std::string& path);

    // Whether the archive holds a file named exactly dump.xml.
    bool hasDump() const { return m_dumpIndex >= 0; }

    // Throws DumpError for an archive without dump.xml: what acts on a registry (the lists,
    // the comparison, the command line's look) must not take it for an empty registry.
    void requireDump() const;

    // ReadDump and SummarizeDump over the archive's dump.xml; without one, the document
    // is empty: no header values and no entries. Throw DumpError, also as soon as the
    // dump unpacks beyond what a registry can (dump_inflation.h).
    // With `alongside`, that reader gets the bytes the reading unpacks, and readDump
    // returns (or throws) only once it is done; it is not called without a dump. When the
    // reading throws, the reader's next read throws DumpError rather than go on.
    bool readDump(DumpVisitor& visitor, const DumpBytesReader& alongside = {}) const;
    std::optional<DumpSummary> summarize(const std::function<bool()>& stopRequested = {},
                                         const DumpBytesReader& alongside = {}) const;

    // dump.xml's bytes as they unpack, for a check over the whole file (its signature).
    // The source throws DumpError as the reading does. Needs hasDump().
    DumpSource rawDump() const;

    // The bytes of dump.xml.sig, the registry operator's signature of dump.xml; nullopt
    // when the archive holds none. Throws DumpError when it cannot be read or is larger
    // than any signature (1 MiB).
    std::optional<std::string> dumpSignature() const;

private:
    // Throws DumpError once the dump unpacks far beyond what a registry does (a ZIP bomb).
    DumpSource dumpSource() const;
    std::uint64_t packedDumpSize() const;

    std::string m_path;
    ZipArchive m_archive;
    zip_int64_t m_dumpIndex = -1;
};

}  // namespace vardex
