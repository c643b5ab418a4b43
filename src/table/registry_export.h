#pragma once

#include "registry/registry_archive.h"
#include "table/registry_table.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vardex {

// Where the registry table goes; an empty path writes no such file.
struct RegistryExportTargets {
    std::string xlsxPath;
    std::string csvPath;
};

struct RegistryProgress {
    std::uint64_t position = 0;
    std::uint64_t maximum = 0;  // 0 while the entries are being counted
    std::string title;
    std::string stage;
};

// The texts a window shows around an export.
inline constexpr const char* kRegistryProgressTitle =
    "Подождите, выполняется визуализация реестра...";
inline constexpr const char* kRegistryCountingStage = "Подсчет записей реестра";
inline constexpr const char* kRegistryFillingStage = "Выгрузка реестра в буфер";
inline constexpr const char* kRegistrySavingStage = "Сохранение таблицы в файл";
inline constexpr const char* kRegistryQuestionTitle = "Вопрос";
inline constexpr const char* kRegistryOpenButton = "Открыть реестр";
inline constexpr const char* kRegistryCancelButton = "Отменить";

// "В выбранном реестре записей: N"
std::string RegistryQuestion(std::uint64_t entries);

// Every callback may be left empty. They run on the calling thread.
struct RegistryExportCallbacks {
    // Before and after the counting, every 100 entries, at the last one and at the end.
    std::function<void(const RegistryProgress&)> progress;
    // Asked before any file is started, for the full layout only, with the question's
    // text; false ends the export with nothing written. Empty: go on.
    std::function<bool(std::uint64_t entries, const std::string& question)> confirm;
    // Polled at every entry (and every block while counting); true ends the export with
    // nothing written.
    std::function<bool()> stopRequested;
    // Gets the dump's bytes as the reading that writes the table unpacks them
    // (RegistryArchive::readDump).
    DumpBytesReader alongside;
};

enum class RegistryExportOutcome { Written, Declined, Stopped };

struct RegistryExportResult {
    RegistryExportOutcome outcome = RegistryExportOutcome::Written;
    DumpHeader header;
    RegistryLayout layout = RegistryLayout::Short;
    std::uint64_t entries = 0;
    // Values too long for a cell of that file, written cut with their mark.
    std::uint64_t xlsxValuesCut = 0;
    std::uint64_t csvValuesCut = 0;
};

// The sheet's title: "Реестр от " and the update time.
std::string RegistryTitle(const DumpHeader& header);

// Streams the archive's dump.xml and writes every entry as a row of the layout its
// formatVersion selects. With a question or a progress callback the entries are counted
// first, in a quicker pass of their own. An archive without dump.xml gives an empty
// table of the short layout. A file appears at its path only when it is complete.
// Throws DumpError (missing file, no archive, malformed document) and ExportError (a
// file cannot be written), with Russian messages.
RegistryExportResult ExportRegistryArchive(const std::string& archivePath,
                                           const RegistryExportTargets& targets,
                                           const RegistryExportCallbacks& callbacks);

}  // namespace vardex
