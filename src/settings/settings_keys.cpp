/*
 * Holds the one table of every vardex.ini key, giving each its kind, what happens when it is
 * absent and its meaning, and looks entries up by name. A macro generates the four keys of each
 * request slot by pasting the slot number onto each name. The table therefore starts with
 * PERIODICITY1..STORAGEPERIOD3 in slot order and then lists the other keys one by one. AllKeys
 * hands out the table in declared order. FindKey scans it with a case-insensitive comparison and
 * returns a pointer into the static table, which stays valid for the program's lifetime.
 */
#include "settings/settings_keys.h"

#include "common/text.h"

#include <array>

namespace vardex::keys {

// Appends the decimal slot number with no separator and no range check. Slot("REESTRDIR", 3) gives
// "REESTRDIR3", while slot 0 or 4 gives names the table does not hold, so FindKey returns nullptr
// for them.
std::string Slot(std::string_view base, int slot) {
    return std::string(base) + std::to_string(slot);
}

namespace {

using K = KeyKind;

// Expands to four KeyInfo initialisers for slot n. The stringised #n is joined to the adjacent
// literal at compile time, so VARDEX_SLOT_KEYS(2) yields "PERIODICITY2", "PERIODTIME2",
// "REESTRDIR2" and "STORAGEPERIOD2". The names must stay string literals for this joining to work.
#define VARDEX_SLOT_KEYS(n)                                                                    \
    KeyInfo{"PERIODICITY" #n, K::Number, "slot not used by the schedule",                      \
            "periodicity of request slot " #n ": 0..11, -1 = slot not used"},                  \
        KeyInfo{"PERIODTIME" #n, K::Text, "slot cannot run",                                   \
                "time parameter of slot " #n ": minutes, \"HH:NN\" or \"DD HH:NN\""},          \
        KeyInfo{"REESTRDIR" #n, K::Text, "", "folder for the archives of slot " #n}, KeyInfo { \
        "STORAGEPERIOD" #n, K::Number, "archives kept forever",                                \
            "days to keep the archives of slot " #n ", 0..1000, 0 = forever"                   \
    }

// The element type and length are deduced from the initialisers, so adding or removing an entry
// needs no count kept in step. KeyInfo holds only string_views and an enum, which lets the whole
// table be constexpr. The slot entries come from exactly three macro calls, so they cover slots
// 1..3 whatever kSlotCount says.
constexpr std::array kKeys{
    VARDEX_SLOT_KEYS(1),
    VARDEX_SLOT_KEYS(2),
    VARDEX_SLOT_KEYS(3),
    KeyInfo{TimeoutZ, K::Number, "start fails", "minutes between result polls, at least 1"},
    KeyInfo{FileLog, K::Text, "no work log", "path of the work log"},
    KeyInfo{SkziType, K::Number, "none chosen",
            "crypto provider: 1 = CryptoPro CSP, 2 = Verba, 3 = Domain-K, 0 = none"},
    KeyInfo{CertSn, K::Text, "", "serial number of the signing certificate, hex"},
    KeyInfo{VerbaDir, K::Text, "system library search only",
            "absolute folder of the Verba-OW libraries (libvpki1.so, libwbotho.so, ...) for "
            "SKZI_TYPE 2; VARDEX_VERBA_DIR replaces it"},
    KeyInfo{Alive, K::Flag, "notice sent", "mail a notice after each successful load"},
    KeyInfo{ReqData, K::Flag, "always request", "1 = request only when the registry changed"},
    KeyInfo{MailErr, K::Flag, "notices sent", "mail notices about errors"},
    KeyInfo{RequeryCnt, K::Number, "5 after loading", "immediate re-runs after a failed result"},
    KeyInfo{CountP, K::Number, "5 after saving", "result polls per request code, 0 = no limit"},
    KeyInfo{MaxArchiveSize, K::Number, "4096",
            "largest registry archive taken, in megabytes; a larger one stops its download"},
    KeyInfo{MinFreeSpace, K::Number, "512",
            "megabytes an archive download leaves free on the slot folder's disk, 0 = no check"},
    KeyInfo{OnSave, K::Text, "nothing run",
            "command run after each saved archive, with the archive's path as last argument"},
    KeyInfo{OnSaveTimeout, K::Number, "600",
            "seconds the ONSAVE command may run before it is ended, 1..86400"},
    KeyInfo{StaleHours, K::Number, "24",
            "hours without a new archive before the registry is reported stale, 0..8760, "
            "0 = no alarm"},
    KeyInfo{MetricsFile, K::Text, "no metrics file",
            "Prometheus text file of the cycles' figures, written at start and after each cycle"},
    KeyInfo{DumpOgrn, K::Text, "1087746736296",
            "OGRN the signer of the registry's dump.xml.sig must carry (the registry operator's)"},
    KeyInfo{DumpRoots, K::Text, "signer's chain not checked",
            "PEM file of root certificates the signer's chain must lead to at the signing time"},
    KeyInfo{DumpStrict, K::Flag, "off",
            "1 = an archive whose signature does not verify is a failed poll, not a registry"},
    KeyInfo{DumpShrink, K::Number, "50",
            "largest share in percent of the listed values a new registry may lose before "
            "`vardex lists` refuses to replace the older lists, and of the entries before a "
            "fetch runs no ONSAVE for it, 0..100"},
    KeyInfo{UpdateCheck, K::Flag, "off", "check for program updates"},
    KeyInfo{CertCheck, K::Flag, "off", "warn before the certificate expires"},
    KeyInfo{CertTime, K::Number, "", "days before expiry to warn, 0..120"},
    KeyInfo{CertMail, K::Text, "", "recipients of certificate notifications, \";\"-separated"},
    KeyInfo{JottingCheck, K::Flag, "1 after loading", "watch the operator memo for changes"},
    KeyInfo{Email, K::Text, "", "recipient of notices"},
    KeyInfo{MailRstr, K::Text, "archives not mailed", "recipient of each received archive"},
    KeyInfo{FromMail, K::Text, "", "sender address of all mail"},
    KeyInfo{SmtpHost, K::Text, "", "mail server"},
    KeyInfo{SmtpPort, K::Number, "25", "mail server port"},
    KeyInfo{SmtpAccount, K::Text, "", "mail server login"},
    KeyInfo{SmtpPassword, K::Password, "", "mail server password"},
    KeyInfo{SmtpTls, K::Flag, "off", "TLS for mail: implicit on port 465, STARTTLS elsewhere"},
    KeyInfo{ProxyServer, K::Text, "no proxy", "HTTP proxy host"},
    KeyInfo{ProxyPort, K::Number, "", "proxy port"},
    KeyInfo{ProxyUserName, K::Text, "", "proxy login"},
    KeyInfo{ProxyPassword, K::Password, "", "proxy password"},
    KeyInfo{FtpServer, K::Text, "no upload", "FTP server for archive copies"},
    KeyInfo{FtpDir, K::Text, "login folder", "folder on the FTP server"},
    KeyInfo{FtpPort, K::Number, "21", "FTP port"},
    KeyInfo{FtpUserName, K::Text, "", "FTP login"},
    KeyInfo{FtpPassword, K::Password, "", "FTP password"},
    KeyInfo{StartType, K::Number, "none chosen", "1 = run as application, 2 = as service"},
    KeyInfo{RemoteTool, K::Text, "RemoteControl/RemoteControl in the program folder",
            "remote-assistance command started from the about box"},
    KeyInfo{LastCode, K::RunTime, "", "code of the last accepted request"},
    KeyInfo{LastCodeSlot, K::RunTime, "nothing to resume",
            "slot of LASTCODE while its result is awaited, empty once the cycle ended"},
    KeyInfo{LastCodeTime, K::RunTime, "nothing to resume",
            "acceptance of LASTCODE, seconds since 1970 UTC, empty once the cycle ended"},
    KeyInfo{LastDate, K::RunTime, "next cycle always requests",
            "dump date of the last requested unloading, seconds since 1970 UTC"},
    KeyInfo{DatProvCert, K::RunTime, "check runs", "day of the last certificate check, yyyymmdd"},
    KeyInfo{JottingCurrVersion, K::RunTime, "", "version of the operator memo last seen"},
    KeyInfo{CaFile, K::Text, "system CA store only", "extra CA certificates for TLS, PEM file"},
    KeyInfo{UpdateUrl, K::Text, "no update check",
            "https base address of the update server (last_version.php, the package)"},
};

#undef VARDEX_SLOT_KEYS

}  // namespace

// A view of the static table, so the span never dangles; entries come in declaration order, slot
// keys first.
std::span<const KeyInfo> AllKeys() {
    return kKeys;
}

// A linear scan, which is enough for a table of this size. The first case-insensitive match is
// returned, so FindKey("periodicity2") finds the PERIODICITY2 entry.
const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& key : kKeys) {
        if (EqualsIgnoreCase(key.name, name)) {
            return &key;
        }
    }
    // Unknown names, such as a misspelling or a slot number beyond 3, give nullptr, so callers
    // must check before dereferencing.
    return nullptr;
}

}  // namespace vardex::keys
