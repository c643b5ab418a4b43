#pragma once

#include "delivery/curl_session.h"
#include "settings/settings_store.h"

#include <string>

namespace vardex {

// Puts a copy of the local file on the FTP server of the settings (FTPSERVER, FTPPORT,
// FTPUSERNAME, FTPPASSWORD, FTPDIR), read anew on every call: log in, change to FTPDIR
// when it is set, store the file under its own name in binary over an active data
// connection (replacing a file of that name), log out.
// Returns true; every failure throws: FileError when the local file cannot be opened
// (before any connection is made), std::runtime_error with the server's reply or the
// connection error otherwise. The password never appears in a message.
bool UploadFileByFtp(const SettingsStore& settings, const std::string& path);
bool UploadFileByFtp(const SettingsStore& settings, const std::string& path,
                     const CurlTimeouts& timeouts);

}  // namespace vardex
