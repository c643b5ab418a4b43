/*
 * Implements show-dump. It checks that the archive is a dump and starts the signature check in the
 * background. Then it either prints a short summary or exports the registry to an XLSX table, a
 * CSV table or both. The signature future is read only after the summary or export is done, so the
 * check and the main work run side by side. When a table goes to standard output, the progress
 * line is dropped and the report moves to the error stream. RunShowDumpCommand turns any thrown
 * exception into one error line and kExitFailure.
 */
#include "cli/cli_commands.h"
#include "cli/terminal_line.h"
#include "common/output_file.h"
#include "common/stop_request.h"
#include "exchange/archive_signature_check.h"
#include "exchange/registry_signature.h"
#include "registry/registry_archive.h"
#include "settings/settings_file.h"
#include "table/registry_export.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage =
    "Использование: vardex show-dump АРХИВ [--xlsx ФАЙЛ.xlsx|-] [--csv ФАЙЛ.csv|-]";

struct ShowDumpArgs {
    std::string archive;
    RegistryExportTargets targets;
};

// Accepts one archive word that does not start with "--", plus at most one --xlsx and one --csv,
// each with a non-empty value stored as given. Anything else gives nullopt: an unknown option, a
// second archive, an empty word or a repeated option. For example, "a.zip --csv x --csv y" fails
// on the second --csv.
std::optional<ShowDumpArgs> ParseShowDumpArgs(const CommandArgs& args) {
    ShowDumpArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--xlsx" || word == "--csv") {
            std::string& target =
                word == "--xlsx" ? parsed.targets.xlsxPath : parsed.targets.csvPath;
            // Fails when the option is the last word, its value is empty, or the same option was
            // already given.
            if (i + 1 >= args.size() || args[i + 1].empty() || !target.empty()) {
                return std::nullopt;
            }
            // The pre-increment consumes the value, so the next round does not take it for the
            // archive.
            target = args[++i];
        } else if (parsed.archive.empty() && !word.empty() && !word.starts_with("--")) {
            parsed.archive = word;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.archive.empty()) {
        return std::nullopt;
    }
    return parsed;
}

// "Выгрузка реестра в буфер: 12300 из 500000 (2%)" on one terminal line, rewritten at
// most four times a second and at every change of stage.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& out) : m_line(out) {}
    ~ProgressLine() { close(); }

    bool enabled() const { return m_line.enabled(); }

    void show(const RegistryProgress& progress) {
        if (!m_line.enabled()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Redraws only when 250 ms have passed or the stage name changed, so a new stage shows at
        // once. The zero m_shown makes the first call always draw.
        if (now - m_shown < std::chrono::milliseconds(250) && progress.stage == m_stage) {
            return;
        }
        m_shown = now;
        m_stage = progress.stage;
        char text[160];
        if (progress.stage == kRegistryFillingStage && progress.maximum > 0) {
            // The entries are the first half of the positions, the saving the second.
            const std::uint64_t entries = progress.maximum / 2;
            std::snprintf(text, sizeof text, "%s: %llu из %llu (%llu%%)  ", progress.stage.c_str(),
                          (unsigned long long)progress.position, (unsigned long long)entries,
                          (unsigned long long)(progress.position * 100 / entries));
        } else {
            // Stages without counts print blank padding after the dots, so the tail of a longer
            // earlier line is overwritten; show only returns the carriage.
            std::snprintf(text, sizeof text, "%s...%30s", progress.stage.c_str(), "");
        }
        m_line.show(text);
    }

    void close() { m_line.close(); }

private:
    TerminalLine m_line;
    std::chrono::steady_clock::time_point m_shown{};
    std::string m_stage;
};

// value() throws when no summary is available, and the caller's handler reports it.
// signature.get() waits for the background check, which is why it comes last.
int PrintSummary(const std::string& path, std::future<SignatureVerdict>& signature,
                 Console& console) {
    const RegistryArchive archive(path);
    const DumpSummary summary = archive.summarize().value();
    const std::string& version = summary.header.formatVersion;
    console.out << "Формат: " << (version.empty() ? "не указан" : version) << "\n";
    console.out << "Время обновления: " << summary.header.updateTime << "\n";
    console.out << "Записей: " << summary.entries << "\n";
    console.out << SignatureVerdictLine(signature.get()) << "\n";
    return kExitOk;
}

// True when either table path is the same output as kStandardOutputName, as SameOutput judges it.
bool WritesToStandardOutput(const RegistryExportTargets& targets) {
    for (const std::string& path : {targets.xlsxPath, targets.csvPath}) {
        if (!path.empty() && SameOutput(path, std::string(kStandardOutputName))) {
            return true;
        }
    }
    return false;
}

int Export(const ShowDumpArgs& args, std::future<SignatureVerdict>& signature, Console& console) {
    const RegistryExportTargets& targets = args.targets;
    // Two tables written into one file would overwrite each other, so this is refused before any
    // export work starts.
    if (!targets.xlsxPath.empty() && !targets.csvPath.empty() &&
        SameOutput(targets.xlsxPath, targets.csvPath)) {
        console.err << "Ошибка: таблицы XLSX и CSV нельзя записать в один файл: " << targets.csvPath
                    << "\n";
        return kExitUsage;
    }
    // A table on standard output must reach its reader unmixed: the progress is left out
    // and the report goes to the error stream.
    const bool tableOnStandardOutput = WritesToStandardOutput(targets);
    std::ostream& report = tableOnStandardOutput ? console.err : console.out;
    const StopSignalsNoted signals;
    ProgressLine progress(console.out);
    RegistryExportCallbacks callbacks;
    // Off a terminal nobody sees the progress, and the entries need no counting.
    if (progress.enabled() && !tableOnStandardOutput) {
        // Without this callback the exporter gets no progress function at all.
        callbacks.progress = [&](const RegistryProgress& p) { progress.show(p); };
    }
    // Polled by the exporter, so a stop request can end the export before a table is written.
    callbacks.stopRequested = [] { return StopRequested(); };
    const RegistryExportResult result = ExportRegistryArchive(args.archive, targets, callbacks);
    // Ends the progress line first, so the report or error starts on a fresh line.
    progress.close();
    if (result.outcome != RegistryExportOutcome::Written) {
        console.err << "Прервано, таблица не записана\n";
        return kExitFailure;
    }
    for (const std::string& path : {targets.xlsxPath, targets.csvPath}) {
        if (!path.empty()) {
            report << "Таблица записана: " << path << "\n";
        }
    }
    report << "Записей: " << result.entries << "\n";
    report << SignatureVerdictLine(signature.get()) << "\n";
    // The paths are bound by reference to targets, and a path is named only when its count of cut
    // values is above zero.
    const std::pair<const std::string&, std::uint64_t> cuts[] = {
        {targets.xlsxPath, result.xlsxValuesCut}, {targets.csvPath, result.csvValuesCut}};
    for (const auto& [path, cut] : cuts) {
        if (cut > 0) {
            report << "Обрезано значений, не вместившихся в ячейку, в " << path << ": " << cut
                   << "\n";
        }
    }
    return kExitOk;
}

}  // namespace

int RunShowDumpCommand(const CommandArgs& args, Console& console) {
    const auto parsed = ParseShowDumpArgs(args);
    if (!parsed) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    try {
        // Checked before the settings are loaded and the signature check starts.
        RegistryArchive(parsed->archive).requireDump();
        SettingsStore settings;
        LoadSettings(settings);
        std::future<SignatureVerdict> signature =
            CheckArchiveSignatureAside(parsed->archive, settings, [] { return StopRequested(); });
        // With no table requested, only the summary is printed.
        if (parsed->targets.xlsxPath.empty() && parsed->targets.csvPath.empty()) {
            return PrintSummary(parsed->archive, signature, console);
        }
        return Export(*parsed, signature, console);
    } catch (const std::exception& e) {
        console.err << "Ошибка: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace vardex
