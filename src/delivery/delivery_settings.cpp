/*
 * Reads the SMTP and FTP connection settings into their structs. Stored passwords are decoded, and
 * a missing or invalid port becomes the protocol default.
 */
#include "delivery/delivery_settings.h"

#include "common/text.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"

namespace vardex {

// Text that is not a number in 1..65535 gives the fallback: "" gives 25 for SMTP, and "70000"
// gives 21 for FTP.
long long PortOrDefault(std::string_view text, long long fallback) {
    return ParseInteger(text, 1, 65535).value_or(fallback);
}

SmtpSettings ReadSmtpSettings(const SettingsStore& settings) {
    SmtpSettings smtp;
    smtp.host = settings.get(keys::SmtpHost);
    smtp.port = PortOrDefault(settings.get(keys::SmtpPort), 25);
    smtp.account = settings.get(keys::SmtpAccount);
    smtp.password = DecodeStoredPassword(settings.get(keys::SmtpPassword));
    // TLS is on only for exactly "1"; values such as "true" or "yes" leave it off.
    smtp.tls = settings.get(keys::SmtpTls) == "1";
    smtp.fromAddress = settings.get(keys::FromMail);
    smtp.caFile = settings.get(keys::CaFile);
    return smtp;
}

FtpSettings ReadFtpSettings(const SettingsStore& settings) {
    FtpSettings ftp;
    ftp.host = settings.get(keys::FtpServer);
    ftp.port = PortOrDefault(settings.get(keys::FtpPort), 21);
    ftp.user = settings.get(keys::FtpUserName);
    ftp.password = DecodeStoredPassword(settings.get(keys::FtpPassword));
    ftp.folder = settings.get(keys::FtpDir);
    return ftp;
}

}  // namespace vardex
