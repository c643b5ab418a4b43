#pragma once

#include "crypto/detached_signature.h"
#include "settings/settings_store.h"

#include <functional>
#include <future>
#include <string>

namespace vardex {

// The check of a registry archive's signature against the settings' trust, begun
// at once on its own thread: it reads the whole dump once more, beside the reading of the
// caller that waits for it. A failure to check is a verdict that did not verify, and so is
// a check that stopRequested, polled between blocks, ended.
std::future<SignatureVerdict> CheckArchiveSignatureAside(const std::string& archivePath,
                                                         const SettingsStore& settings,
                                                         std::function<bool()> stopRequested);

}  // namespace vardex
