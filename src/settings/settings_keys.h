/*
 * Declares the name of every vardex.ini key as a string_view constant, plus the helper that turns
 * a slot base name into a per-slot key and the description record and lookup for the key table.
 * PERIODICITY, PERIODTIME, REESTRDIR and STORAGEPERIOD are only bases: they must go through Slot
 * with 1..kSlotCount before use as a store key, while the other constants are used as they stand.
 * The SMTP names have mixed case unlike the rest. That does no harm, because both the store's name
 * matching and FindKey ignore case.
 */
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vardex::keys {

// Every key of vardex.ini. The table in settings_keys.cpp gives each its kind, its
// default and its meaning; code names keys only through these constants.
inline constexpr std::string_view Periodicity = "PERIODICITY";      // + slot 1..3
inline constexpr std::string_view PeriodTime = "PERIODTIME";        // + slot 1..3
inline constexpr std::string_view ReestrDir = "REESTRDIR";          // + slot 1..3
inline constexpr std::string_view StoragePeriod = "STORAGEPERIOD";  // + slot 1..3
inline constexpr std::string_view TimeoutZ = "TIMEOUTZ";
inline constexpr std::string_view FileLog = "FILELOG";
inline constexpr std::string_view SkziType = "SKZI_TYPE";
inline constexpr std::string_view CertSn = "CERT_SN";
inline constexpr std::string_view VerbaDir = "VERBADIR";
inline constexpr std::string_view Alive = "ALIVE";
inline constexpr std::string_view ReqData = "REQDATA";
inline constexpr std::string_view MailErr = "MAILERR";
inline constexpr std::string_view RequeryCnt = "REQUERYCNT";
inline constexpr std::string_view CountP = "COUNTP";
inline constexpr std::string_view MaxArchiveSize = "MAXARCHIVESIZE";
inline constexpr std::string_view MinFreeSpace = "MINFREESPACE";
inline constexpr std::string_view OnSave = "ONSAVE";
inline constexpr std::string_view OnSaveTimeout = "ONSAVETIMEOUT";
inline constexpr std::string_view StaleHours = "STALEHOURS";
inline constexpr std::string_view MetricsFile = "METRICSFILE";
inline constexpr std::string_view UpdateCheck = "UPDATECHECK";
inline constexpr std::string_view CertCheck = "CERTCHECK";
inline constexpr std::string_view CertTime = "CERTTIME";
inline constexpr std::string_view CertMail = "CERTMAIL";
inline constexpr std::string_view JottingCheck = "JOTTINGCHECK";
inline constexpr std::string_view Email = "EMAIL";
inline constexpr std::string_view MailRstr = "MAILRSTR";
inline constexpr std::string_view FromMail = "FROMMAIL";
inline constexpr std::string_view SmtpHost = "SMTPHost";
inline constexpr std::string_view SmtpPort = "SMTPPort";
inline constexpr std::string_view SmtpAccount = "SMTPAccount";
inline constexpr std::string_view SmtpPassword = "SMTPPassword";
inline constexpr std::string_view SmtpTls = "SMTPTLS";
inline constexpr std::string_view ProxyServer = "PROXYSERVER";
inline constexpr std::string_view ProxyPort = "PROXYPORT";
inline constexpr std::string_view ProxyUserName = "PROXYUSERNAME";
inline constexpr std::string_view ProxyPassword = "PROXYPASSWORD";
inline constexpr std::string_view FtpServer = "FTPSERVER";
inline constexpr std::string_view FtpDir = "FTPDIR";
inline constexpr std::string_view FtpPort = "FTPPORT";
inline constexpr std::string_view FtpUserName = "FTPUSERNAME";
inline constexpr std::string_view FtpPassword = "FTPPASSWORD";
inline constexpr std::string_view StartType = "START_TYPE";
inline constexpr std::string_view RemoteTool = "REMOTETOOL";
inline constexpr std::string_view LastCode = "LASTCODE";
inline constexpr std::string_view LastCodeSlot = "LASTCODESLOT";
inline constexpr std::string_view LastCodeTime = "LASTCODETIME";
inline constexpr std::string_view LastDate = "LASTDATE";
inline constexpr std::string_view DatProvCert = "DATPROVCERT";
inline constexpr std::string_view JottingCurrVersion = "JOTTINGCURRVERSION";
inline constexpr std::string_view CaFile = "CAFILE";
inline constexpr std::string_view UpdateUrl = "UPDATEURL";
inline constexpr std::string_view DumpOgrn = "DUMP_OGRN";
inline constexpr std::string_view DumpRoots = "DUMP_ROOTS";
inline constexpr std::string_view DumpStrict = "DUMP_STRICT";
inline constexpr std::string_view DumpShrink = "DUMP_SHRINK";

// SettingsForm sizes its row arrays from this and ValidateSettings loops 1..kSlotCount. The key
// table in settings_keys.cpp, however, has exactly three macro expansions, so the two must change
// together.
inline constexpr int kSlotCount = 3;

// "PERIODICITY" + 2 -> "PERIODICITY2"
std::string Slot(std::string_view base, int slot);

// The kind describes how a value is held, but Flag and Number values are still text in the store.
// The RunTime keys are the ones the settings form does not write.
enum class KeyKind {
    Text,
    Flag,      // "1" on, "0" off
    Number,    // decimal text
    Password,  // kept encoded (stored_password.h)
    RunTime,   // written by the program itself, not by the settings window
};

// One row of the table. Every field is a view of a string literal in the static table, so a
// KeyInfo copies freely and stays valid. whenAbsent is empty where the table records no absence
// behaviour.
struct KeyInfo {
    std::string_view name;  // slot keys carry their slot number
    KeyKind kind;
    std::string_view whenAbsent;
    std::string_view meaning;
};

// The whole table in declaration order: the twelve keys of slots 1..3 first, then the rest.
std::span<const KeyInfo> AllKeys();
// The table entry of a key, compared without regard to case; nullptr when unknown.
const KeyInfo* FindKey(std::string_view name);

}  // namespace vardex::keys
