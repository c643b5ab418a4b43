/*
 * Builds the block lists folder from a registry archive, printing counts of what was written and,
 * on the error stream, a count for each kind of skipped item. The signature check starts aside at
 * once and is awaited only in the beforeReplacing hook, so the folder's lists are replaced only
 * after the verdict has passed; --no-verify skips the check. The settings' largest shrink percent
 * and --allow-shrink are handed to the writer. A stop, an unverified signature or any other error
 * gives the failure exit.
 */
#include "cli/cli_commands.h"
#include "common/stop_request.h"
#include "common/text.h"
#include "exchange/archive_signature_check.h"
#include "exchange/registry_signature.h"
#include "exchange/registry_volume.h"
#include "lists/registry_lists_folder.h"
#include "registry/cell_limits.h"
#include "settings/settings_file.h"

#include <future>
#include <optional>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage =
    "Использование: vardex lists АРХИВ --out КАТАЛОГ [--allow-shrink] [--no-verify]";

struct ListsArgs {
    std::string archive;
    std::string folder;
    bool allowShrink = false;
    bool noVerify = false;
};

// Lists from a forged archive would reach the filters root loads: the registry operator's
// signature must verify before they replace the folder's.
void RequireSignature(const SignatureVerdict& verdict, const ListsArgs& args) {
    if (!verdict.verified) {
        throw std::runtime_error(SignatureVerdictLine(verdict) +
                                 ". Списки не записаны, папка оставлена как была; построить их "
                                 "из этого архива все же: vardex lists " +
                                 args.archive + " --out " + args.folder + " --no-verify");
    }
}

// --allow-shrink and --no-verify each may appear once, --out once with a non-empty value, and the
// first other word not starting with "--" is the archive; a second such word fails. Both the
// archive and the folder are required.
std::optional<ListsArgs> ParseListsArgs(const CommandArgs& args) {
    ListsArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--allow-shrink" && !parsed.allowShrink) {
            parsed.allowShrink = true;
        } else if (word == "--no-verify" && !parsed.noVerify) {
            parsed.noVerify = true;
        } else if (word == "--out") {
            if (i + 1 >= args.size() || args[i + 1].empty() || !parsed.folder.empty()) {
                return std::nullopt;
            }
            parsed.folder = args[++i];
        } else if (parsed.archive.empty() && !word.empty() && !word.starts_with("--")) {
            parsed.archive = word;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.archive.empty() || parsed.folder.empty()) {
        return std::nullopt;
    }
    return parsed;
}

// A zero count prints nothing, so the error stream names only what was actually skipped.
void ReportSkipped(std::ostream& err, std::string_view what, std::uint64_t count) {
    if (count > 0) {
        err << what << ": " << count << "\n";
    }
}

}  // namespace

int RunListsCommand(const CommandArgs& args, Console& console) {
    const auto parsed = ParseListsArgs(args);
    if (!parsed) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    // Ctrl+C or SIGTERM ends the run between two steps, leaving the folder as it was.
    const StopSignalsNoted signals;
    try {
        SettingsStore settings;
        LoadSettings(settings);
        // Left empty with --no-verify; an empty future is not valid(), so the hook does nothing
        // and verdict stays unset.
        std::future<SignatureVerdict> checking;
        if (!parsed->noVerify) {
            checking = CheckArchiveSignatureAside(parsed->archive, settings,
                                                  [] { return StopRequested(); });
        }
        std::optional<SignatureVerdict> verdict;
        ListsRunOptions options;
        // The limit from the settings travels with whether --allow-shrink was given.
        options.shrink = {LargestShrinkPercent(settings), parsed->allowShrink};
        options.beforeReplacing = [&] {
            if (checking.valid()) {
                // get() waits here for the check that started before the lists were built; an
                // unverified signature throws out of WriteRegistryLists to the catch below.
                verdict = checking.get();
                RequireSignature(*verdict, *parsed);
            }
        };
        options.stopRequested = [] { return StopRequested(); };
        const std::optional<RegistryListsReport> written =
            WriteRegistryLists(parsed->archive, parsed->folder, options);
        // No report means the writing was stopped.
        if (!written) {
            console.err << "Прервано, списки не записаны, папка оставлена как была\n";
            return kExitFailure;
        }
        const RegistryListsReport& report = *written;
        console.out << "Списки записаны: " << parsed->folder << "\n";
        // The verdict is set only when the hook ran with a check under way; otherwise the error
        // stream says no check was made.
        if (verdict) {
            console.out << SignatureVerdictLine(*verdict) << "\n";
        } else {
            console.err << "Подпись реестра не проверялась (--no-verify)\n";
        }
        console.out << "Записей: " << report.entries << "\n";
        console.out << "Доменов: " << report.domains << ", масок доменов: " << report.domainMasks
                    << ", URL: " << report.urls << "\n";
        console.out << "Адресов IPv4: " << report.ipv4 << ", подсетей IPv4: " << report.ipv4Subnets
                    << ", адресов IPv6: " << report.ipv6
                    << ", подсетей IPv6: " << report.ipv6Subnets << "\n";
        ReportSkipped(console.err,
                      "Пропущено доменов, не переводимых в ASCII или не являющихся именами хостов",
                      report.unconvertedDomains);
        ReportSkipped(console.err,
                      "Пропущено масок домена верхнего уровня или общего суффикса (*.ru, "
                      "*.com.ru, *.github.io и т. п.)",
                      report.publicSuffixMasks);
        ReportSkipped(console.err, "Пропущено неверных IP-адресов и подсетей",
                      report.invalidAddresses);
        ReportSkipped(console.err,
                      "Пропущено пустых, многострочных и длиннее " +
                          std::to_string(kLongestCsvCell >> 20) + " МиБ URL",
                      report.unwritableUrls);
        ReportSkipped(console.err, "Не вошло в rpz.zone недопустимых в DNS имен",
                      report.namesOutOfZone);
        ReportSkipped(console.err,
                      "Не вошло в vardex.nft подсетей шире /8 для IPv4 или /16 для IPv6",
                      report.tooWideBlocks);
        ReportSkipped(console.err,
                      "Не вошло в vardex.nft адресов и подсетей специального назначения "
                      "(своя сеть, петля, частные, локальные, групповые, зарезервированные)",
                      report.specialBlocks);
        return kExitOk;
    } catch (const std::exception& e) {
        console.err << "Ошибка: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace vardex
