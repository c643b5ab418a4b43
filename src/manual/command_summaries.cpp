/*
 * Holds the fixed table of subcommands, each with its usage line and English summary, and returns
 * a copy of it in order. The manual page and the bash completion in manual.cpp both walk this
 * table, so a command added here appears in both. The completion also reads each usage string to
 * find the words it offers, so the shape of those strings matters.
 */
#include "manual/command_summaries.h"

namespace vardex {
namespace {

// The entries are string literals, so the string_views stay valid for the whole run. Alternatives
// in a usage are split on " | ". The second word of an alternative becomes a completion subcommand
// when the first word is the command name and the second starts with a lowercase ASCII letter.
// Every "--word" becomes a completion option. Placeholders in capitals or Cyrillic are never
// offered.
constexpr CommandSummary kSummaries[] = {
    {"status", "status [--check | --json]",
     "The settings check, the next run of every used slot and what the running program does "
     "now; after failed starts, the last reason. --check: one line and the exit code of a "
     "monitoring plugin (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN); --json: the same facts as "
     "one JSON object."},
    {"config",
     "config get KEY | config set KEY VALUE|- | config unset KEY | config check | "
     "config list [--changed]",
     "Reads and changes the settings file. set - reads the value from standard input; "
     "passwords are stored encoded and listed as ***. check lists what is missing or cannot "
     "run. list shows every key with its value, default and meaning."},
    {"next-run", "next-run",
     "Each used request slot with its next run, as starting the schedule now would set it."},
    {"test", "test mail [АДРЕСА] | test ftp",
     "Sends a test mail, or uploads a test file by FTP, with the current settings."},
    {"cert",
     "cert list [--machine] | cert import FILE [--key KEYFILE] [--password-file FILE] "
     "[--machine]",
     "Lists the certificates of the user's or the computer's store, or imports one with its "
     "private key."},
    {"export-request", "export-request FILE [--force]",
     "Writes a signed request and its signature for a submission by hand."},
    {"fetch", "fetch [--slot N] [--poll-interval СЕКУНДЫ]",
     "One complete exchange now for slot N (default 1): submission, polling, saving, "
     "retention, forwarding and the report mails. Exit 0 when an archive was saved."},
    {"memo", "memo [--accept]",
     "The version of the memo to operators; exit 3 while the service's version is newer."},
    {"update-check", "update-check [--download КАТАЛОГ]",
     "The installed and the offered version; exit 3 when the offered one is newer."},
    {"show-dump", "show-dump АРХИВ [--xlsx ФАЙЛ.xlsx|-] [--csv ФАЙЛ.csv|-]",
     "The registry of a stored archive: its summary, or the table as a workbook or CSV."},
    {"diff", "diff СТАРЫЙ.zip НОВЫЙ.zip [--csv ФАЙЛ.csv|-]",
     "The entries added, removed and changed between two registry archives."},
    {"verify", "verify АРХИВ",
     "Checks the registry operator's signature (dump.xml.sig) over the archive's whole "
     "dump.xml and prints the signer: organisation, OGRN, INN, certificate serial and "
     "validity, signing time, algorithm. Exit 0 when it verifies, 1 when not, with the "
     "reason."},
    {"lists", "lists АРХИВ --out КАТАЛОГ [--allow-shrink] [--no-verify]",
     "Lists for filtering equipment from a stored archive: domains, masks, URLs, addresses "
     "and subnets, an nftables file and a DNS response-policy zone, in a folder replaced "
     "whole. The registry's signature must verify, unless --no-verify; lists that lost more "
     "than DUMP_SHRINK percent of the folder's values replace it only with --allow-shrink."},
    {"find", "find ЗАПРОС... [--archive АРХИВ] [--json]",
     "Why is it blocked: every entry of a stored archive (the newest of the used slots' "
     "folders without --archive) that blocks a URL, a domain name (Cyrillic or Punycode), an "
     "IPv4 or IPv6 address or a subnet, with the kind of match, as filtering equipment would "
     "block it; then how many were found. Exit 0 when something was found, 1 when nothing, 2 "
     "for wrong words or an unreadable archive; --json gives one JSON object."},
};

}  // namespace

// Builds a new vector from the whole table on every call. The string_views still point at the
// static literals.
std::vector<CommandSummary> CommandSummaries() {
    return {std::begin(kSummaries), std::end(kSummaries)};
}

}  // namespace vardex
