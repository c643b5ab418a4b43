#pragma once

#include "settings/settings_store.h"

#include <string>
#include <string_view>

namespace vardex {

struct SmtpSettings {
    std::string host;
    long long port = 25;
    std::string account;
    std::string password;  // decoded
    bool tls = false;
    std::string fromAddress;
    std::string caFile;
};

struct FtpSettings {
    std::string host;
    long long port = 21;
    std::string user;
    std::string password;  // decoded
    std::string folder;
};

// The port of a setting: `fallback` when the text is empty or not a number from 1 to
// 65535.
long long PortOrDefault(std::string_view text, long long fallback);

// Read anew for every mail and every upload, so that a saved change applies at once.
SmtpSettings ReadSmtpSettings(const SettingsStore& settings);
FtpSettings ReadFtpSettings(const SettingsStore& settings);

}  // namespace vardex
