/*
 * Starts the registry archive's signature check on another thread and returns its future. The
 * trust is built from the settings on the calling thread, and the path is copied, so the settings
 * need not outlive the call. A stop request cuts the check short. A std::exception becomes a
 * verdict with its problem text.
 */
#include "cli/archive_signature_check.h"

#include "common/stop_request.h"
#include "exchange/exchange_notice.h"
#include "exchange/registry_signature.h"

namespace vardex {

std::future<SignatureVerdict> CheckArchiveSignatureAside(const std::string& archivePath,
                                                         const SettingsStore& settings) {
    return std::async(std::launch::async, [archivePath, trust = RegistrySignatureTrust(settings)] {
        try {
            return VerifyRegistryArchive(archivePath, trust, [] { return StopRequested(); });
        } catch (const std::exception& e) {
            SignatureVerdict failed;
            failed.problem = FailureText(e);
            return failed;
        }
    });
}

}  // namespace vardex
