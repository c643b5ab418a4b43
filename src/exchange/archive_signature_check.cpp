/*
 * Runs VerifyRegistryArchive on a thread that std::async starts at once. Any exception from the
 * check becomes a verdict carrying FailureText of it. A returned future that is dropped without
 * get still waits in its destructor for the check to finish.
 */
#include "exchange/archive_signature_check.h"

#include "exchange/exchange_notice.h"
#include "exchange/registry_signature.h"

namespace vardex {

std::future<SignatureVerdict> CheckArchiveSignatureAside(const std::string& archivePath,
                                                         const SettingsStore& settings,
                                                         std::function<bool()> stopRequested) {
    // The trust is read from the settings now and captured by value, so the thread never uses the
    // caller's settings object after the call returns.
    return std::async(std::launch::async, [archivePath, trust = RegistrySignatureTrust(settings),
                                           stopRequested = std::move(stopRequested)] {
        try {
            return VerifyRegistryArchive(archivePath, trust, stopRequested);
        } catch (const std::exception& e) {
            SignatureVerdict failed;
            failed.problem = FailureText(e);
            return failed;
        }
    });
}

}  // namespace vardex
