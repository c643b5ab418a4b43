/*
 * Judges whether a saved registry holds suspiciously few entries. The shrink limit comes from
 * DUMP_SHRINK, and RegistryVolumeProblem compares the counts. CheckSavedArchiveVolume takes the
 * counts from the changes or from a fresh count, then logs the problem and mails it when MAILERR
 * allows.
 */
#include "exchange/registry_volume.h"

#include "common/text.h"
#include "exchange/exchange_notice.h"
#include "log/work_log.h"
#include "registry/registry_archive.h"
#include "settings/settings_keys.h"

#include <algorithm>

namespace vardex {

int LargestShrinkPercent(const SettingsStore& settings) {
    // 50 per cent is used when DUMP_SHRINK is missing or not a whole number from 0 to 100.
    return int(ParseInteger(settings.get(keys::DumpShrink), 0, 100).value_or(50));
}

std::string RegistryVolumeProblem(std::uint64_t entries,
                                  std::optional<std::uint64_t> previousEntries,
                                  int largestShrinkPercent) {
    if (entries == 0) {
        return "в реестре нет ни одной записи";
    }
    // Example: a limit of 50 gives kept 50; with 1000 previous entries, 500 passes (50000 >=
    // 50000) and 499 fails (49900 < 50000). A limit of 100 lets any non-zero count pass; 0 flags
    // any loss. Multiplying instead of dividing keeps the comparison in whole numbers.
    const auto kept = std::uint64_t(100 - std::clamp(largestShrinkPercent, 0, 100));
    // Without a previous count, only an empty registry is a problem.
    if (!previousEntries || entries * 100 >= *previousEntries * kept) {
        return {};
    }
    return "в реестре " + std::to_string(entries) + " записей против " +
           std::to_string(*previousEntries) + " в предыдущем архиве, меньше " +
           std::to_string(kept) + " % прежнего";
}

std::string CheckSavedArchiveVolume(const SettingsStore& settings, const std::string& archivePath,
                                    const std::optional<RegistryChanges>& sincePrevious) {
    std::optional<std::uint64_t> entries;
    std::optional<std::uint64_t> previousEntries;
    if (sincePrevious) {
        entries = sincePrevious->newerEntries;
        previousEntries = sincePrevious->olderEntries;
    } else {
        try {
            // A fresh count has no previous count beside it, so on this path only an empty
            // registry can be reported.
            if (const auto summary = RegistryArchive(archivePath).summarize()) {
                entries = summary->entries;
            }
        } catch (const std::exception& e) {
            WriteWorkLog("Записи реестра не сосчитаны: " + FailureText(e));
        }
    }
    // Neither the changes nor a count gave a number, so nothing is judged.
    if (!entries) {
        return {};
    }
    const std::string problem =
        RegistryVolumeProblem(*entries, previousEntries, LargestShrinkPercent(settings));
    if (problem.empty()) {
        return {};
    }
    const std::string line =
        "Реестр подозрительно мал: " + problem + ". Команда ONSAVE для этого архива не запускается";
    WriteWorkLog(line);
    if (ErrorMailsWanted(settings)) {
        SendReport(settings, "Реестр подозрительно мал",
                   line + ".\nАрхив: " + archivePath +
                       "\nРеестр мог быть поврежден или подделан. Если он верен, списки для "
                       "фильтрации из него можно построить так: vardex lists " +
                       archivePath + " --out ПАПКА --allow-shrink",
                   "сообщение о подозрительно малом реестре", " по причине: ");
    }
    return problem;
}

}  // namespace vardex
