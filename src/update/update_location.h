#pragma once

#include "settings/settings_store.h"

#include <stdexcept>
#include <string>

namespace vardex {

// The package the update server offers for this platform.
inline constexpr const char* kUpdatePackageName = "vardex-linux-amd64.tar.gz";

// UPDATEURL is empty: there is no update server to ask.
class UpdateNotConfigured : public std::runtime_error {
public:
    UpdateNotConfigured();
};

// UPDATEURL trimmed, without the "/" at its end. Throws UpdateNotConfigured when it is
// empty and std::runtime_error when it is not an https address: an update comes only
// from a server whose certificate was verified.
std::string UpdateBaseAddress(const SettingsStore& settings);

// The addresses below the base: the latest version's text, the package (with a fresh
// token against caches) and the package's published SHA-256.
std::string LatestVersionAddress(const std::string& base);
std::string PackageAddress(const std::string& base);
std::string PackageDigestAddress(const std::string& base);

}  // namespace vardex
