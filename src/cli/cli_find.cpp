/*
 * Looks up one or more queries in a registry archive and prints the matching entries as text or as
 * JSON. The archive is the one named by --archive, or else the newest archive in the used slots'
 * folders, which is read with the service user's rights when run as root. Every query text is
 * parsed before settings load or any archive opens. The signature check runs beside the search
 * through the reader it hands to FindInRegistry, and its verdict is printed with the hits. The
 * exit is success only when at least one entry was found; a stop gives failure and errors give the
 * usage code.
 */
#include "cli/cli_commands.h"
#include "common/stop_request.h"
#include "exchange/registry_signature.h"
#include "exchange/signature_check_beside.h"
#include "find/registry_lookup.h"
#include "monitor/json_writer.h"
#include "monitor/registry_freshness.h"
#include "settings/settings_file.h"
#include "table/registry_table.h"

#include <optional>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage = "Использование: vardex find ЗАПРОС... [--archive АРХИВ] [--json]";

struct FindArgs {
    std::vector<std::string> queries;
    std::string archive;
    bool json = false;
};

std::optional<FindArgs> ParseFindArgs(const CommandArgs& args) {
    FindArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json" && !parsed.json) {
            parsed.json = true;
        } else if (word == "--archive") {
            if (i + 1 >= args.size() || args[i + 1].empty() || !parsed.archive.empty()) {
                return std::nullopt;
            }
            parsed.archive = args[++i];
        } else if (!word.empty() && !word.starts_with("--")) {
            parsed.queries.push_back(word);
        } else {
            return std::nullopt;
        }
    }
    if (parsed.queries.empty()) {
        return std::nullopt;
    }
    return parsed;
}

// The archive asked for, or the newest of the used slots' folders.
std::string ArchiveToSearch(const FindArgs& args, const SettingsStore& settings) {
    // An archive given by hand is used as it is, without looking at the slots.
    if (!args.archive.empty()) {
        return args.archive;
    }
    const auto newest = FindNewestSlotArchive(settings, UsedSlots(settings));
    // With no archive in any used slot's folder the error reaches RunFindCommand's catch and ends
    // with the usage code, its text telling how to name an archive.
    if (!newest) {
        throw std::runtime_error(
            "в папках реестров используемых строк расписания нет ни одного архива; укажите "
            "архив: vardex find ЗАПРОС --archive АРХИВ");
    }
    return newest->path;
}

void PrintHit(const LookupHit& hit, std::ostream& out) {
    out << "  Запись " << hit.id << " от " << hit.includeTime << ": "
        << EntryTypeText(hit.entryType) << ", тип блокировки "
        << (hit.blockType.empty() ? std::string_view("default") : hit.blockType) << "\n";
    out << "  Решение от " << hit.decisionDate << " № " << hit.decisionNumber << " ("
        << hit.decisionOrg << ")\n";
    for (const LookupMatch& match : hit.matches) {
        out << "  Совпадение: " << match.kind << ": " << match.value << "\n";
    }
}

// Hits are grouped by the index of the query they answer, each query listing its hits in the order
// FindInRegistry returned them; a query with none gets "не найден". The closing count is
// hits.size(), over all queries together.
void PrintText(const std::string& archive, const SignatureVerdict& verdict,
               const std::vector<LookupQuery>& queries, const std::vector<LookupHit>& hits,
               std::ostream& out) {
    out << "Архив: " << archive << "\n" << SignatureVerdictLine(verdict) << "\n";
    for (size_t query = 0; query < queries.size(); ++query) {
        out << "Запрос: " << queries[query].text << "\n";
        size_t found = 0;
        for (const LookupHit& hit : hits) {
            if (hit.query == query) {
                PrintHit(hit, out);
                ++found;
            }
        }
        if (found == 0) {
            out << "  не найден\n";
        }
    }
    out << "Найдено записей: " << hits.size() << "\n";
}

// Builds one object: archive, signature verdict as a flag and as text, a queries array in which
// each query holds its entries with their decision and matches, and the total found. Hits are
// grouped by query index as in the text output.
void PrintJson(const std::string& archive, const SignatureVerdict& verdict,
               const std::vector<LookupQuery>& queries, const std::vector<LookupHit>& hits,
               std::ostream& out) {
    JsonWriter json;
    json.beginObject();
    json.key("archive").value(archive);
    json.key("signature_verified").value(verdict.verified);
    json.key("signature").value(SignatureVerdictLine(verdict));
    json.key("queries").beginArray();
    for (size_t query = 0; query < queries.size(); ++query) {
        json.beginObject();
        json.key("query").value(queries[query].text);
        json.key("entries").beginArray();
        for (const LookupHit& hit : hits) {
            if (hit.query != query) {
                continue;
            }
            json.beginObject();
            json.key("id").value(hit.id);
            json.key("include_time").value(hit.includeTime);
            json.key("entry_type").value(hit.entryType);
            json.key("entry_type_text").value(EntryTypeText(hit.entryType));
            json.key("block_type").value(hit.blockType);
            json.key("decision").beginObject();
            json.key("date").value(hit.decisionDate);
            json.key("number").value(hit.decisionNumber);
            json.key("org").value(hit.decisionOrg);
            json.endObject();
            json.key("matches").beginArray();
            for (const LookupMatch& match : hit.matches) {
                // The writer's calls return the writer, so one match's object is built in a chain.
                json.beginObject().key("kind").value(match.kind).key("value").value(match.value);
                json.endObject();
            }
            json.endArray();
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("found").value(std::uint64_t(hits.size()));
    json.endObject();
    out << json.text() << "\n";
}

}  // namespace

int RunFindCommand(const CommandArgs& args, Console& console) {
    const auto parsed = ParseFindArgs(args);
    if (!parsed) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    // The newest archive is the one in the folders the settings name: read with the
    // service's rights, as the service reads it.
    if (parsed->archive.empty()) {
        RunAsServiceUserWhenRoot(console);
    }
    std::vector<LookupQuery> queries;
    for (const std::string& text : parsed->queries) {
        // The first query text that cannot be parsed ends the command with the usage code before
        // any archive is read.
        const auto query = ParseLookupQuery(text);
        if (!query) {
            console.err << UnrecognizedQueryText(text) << "\n";
            return kExitUsage;
        }
        queries.push_back(*query);
    }
    const StopSignalsNoted signals;
    try {
        SettingsStore settings;
        LoadSettings(settings);
        const std::string archive = ArchiveToSearch(*parsed, settings);
        const auto stop = [] { return StopRequested(); };
        SignatureCheckBeside signature(archive, RegistrySignatureTrust(settings), stop);
        const auto hits = FindInRegistry(archive, queries, stop, signature.reader());
        const SignatureVerdict verdict = signature.verdict();
        // No result means the search was stopped; nothing is printed to standard output.
        if (!hits) {
            console.err << "Прервано, поиск не завершен\n";
            return kExitFailure;
        }
        if (parsed->json) {
            PrintJson(archive, verdict, queries, *hits, console.out);
        } else {
            PrintText(archive, verdict, queries, *hits, console.out);
        }
        // Finding nothing gives the failure code, so a script can tell a miss from a hit by the
        // exit alone.
        return hits->empty() ? kExitFailure : kExitOk;
    } catch (const std::exception& e) {
        console.err << "Ошибка: " << e.what() << "\n";
        // Errors, including no archive in the slots' folders, exit with the usage code rather than
        // the failure code.
        return kExitUsage;
    }
}

}  // namespace vardex
