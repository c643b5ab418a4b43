/*
 * Compares two registry archives from the command line and prints how many entries were added,
 * removed and changed, optionally writing the differences as a CSV table. Arguments are parsed
 * into DiffArgs first, and both archives must pass requireDump before anything else starts. The
 * signature checks of both archives are started as futures before the comparison, and their
 * verdicts are printed only after the counts. A stop request interrupts the comparison and gives a
 * failure exit; any exception is printed and also gives failure.
 */
#include "cli/cli_commands.h"
#include "common/output_file.h"
#include "common/stop_request.h"
#include "diff/registry_diff.h"
#include "exchange/archive_signature_check.h"
#include "exchange/registry_signature.h"
#include "registry/registry_archive.h"
#include "settings/settings_file.h"

#include <future>
#include <optional>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage = "Использование: vardex diff СТАРЫЙ.zip НОВЫЙ.zip [--csv ФАЙЛ.csv|-]";

struct DiffArgs {
    std::string older;
    std::string newer;
    std::string csvPath;
};

// Exactly two archive words are taken, before or after a single --csv that has a non-empty value;
// a second --csv, a --csv at the end, an empty word or any other word starting with "--" fails the
// whole parse. Example: "a.zip --csv t.csv b.zip" gives older a.zip, newer b.zip, csvPath t.csv.
std::optional<DiffArgs> ParseDiffArgs(const CommandArgs& args) {
    DiffArgs parsed;
    std::vector<std::string> archives;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--csv") {
            if (i + 1 >= args.size() || args[i + 1].empty() || !parsed.csvPath.empty()) {
                return std::nullopt;
            }
            parsed.csvPath = args[++i];
        } else if (!word.empty() && !word.starts_with("--")) {
            archives.push_back(word);
        } else {
            return std::nullopt;
        }
    }
    if (archives.size() != 2) {
        return std::nullopt;
    }
    parsed.older = archives[0];
    parsed.newer = archives[1];
    return parsed;
}

}  // namespace

int RunDiffCommand(const CommandArgs& args, Console& console) {
    const auto parsed = ParseDiffArgs(args);
    if (!parsed) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    // A table on standard output must reach its reader unmixed.
    const bool tableOnStandardOutput =
        !parsed->csvPath.empty() && SameOutput(parsed->csvPath, std::string(kStandardOutputName));
    std::ostream& report = tableOnStandardOutput ? console.err : console.out;
    try {
        // Both archives are checked before settings load and before any signature check starts, so
        // a bad archive ends in the catch below with nothing running aside.
        RegistryArchive(parsed->older).requireDump();
        RegistryArchive(parsed->newer).requireDump();
        SettingsStore settings;
        LoadSettings(settings);
        std::future<SignatureVerdict> olderSignature =
            CheckArchiveSignatureAside(parsed->older, settings, [] { return StopRequested(); });
        std::future<SignatureVerdict> newerSignature =
            CheckArchiveSignatureAside(parsed->newer, settings, [] { return StopRequested(); });
        // Held for the rest of the block, so a stop signal makes the StopRequested calls given to
        // the comparison and to both signature checks return true.
        const StopSignalsNoted signals;
        const auto changes = CompareRegistryArchives(parsed->older, parsed->newer, parsed->csvPath,
                                                     [] { return StopRequested(); });
        // No result means the comparison was stopped; no counts are printed.
        if (!changes) {
            console.err << "Прервано, сравнение не завершено\n";
            return kExitFailure;
        }
        report << "Добавлено: " << changes->added << "\n";
        report << "Удалено: " << changes->removed << "\n";
        report << "Изменено: " << changes->changed << "\n";
        // Beside the three lines, which scripts read.
        console.err << "Старый архив: " << SignatureVerdictLine(olderSignature.get()) << "\n";
        console.err << "Новый архив: " << SignatureVerdictLine(newerSignature.get()) << "\n";
        return kExitOk;
    } catch (const std::exception& e) {
        console.err << "Ошибка: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace vardex
