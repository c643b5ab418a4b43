#pragma once

#include "crypto/cert_expiry.h"
#include "settings/settings_store.h"

namespace vardex {

// The mail function that the lower layers take, bound to the real sender and to the
// settings it reads anew for every mail.
SendMailFunction MailThroughSettings(const SettingsStore& settings);

}  // namespace vardex
