/*
 * Checks the detached signature of a registry archive and reports the outcome.
 * RegistrySignatureTrust turns the settings into requirements. VerifyRegistryArchive finds
 * dump.xml and its signature in the archive and streams the dump into the signature check.
 * CheckSavedArchiveSignature runs or reuses that check after a save, and SignatureVerdictLine
 * gives the one line that the log and the mail share.
 */
#include "exchange/registry_signature.h"

#include "common/date_time.h"
#include "exchange/exchange_notice.h"
#include "log/work_log.h"
#include "registry/dump_header.h"
#include "registry/registry_archive.h"
#include "settings/settings_keys.h"

namespace vardex {

SignatureTrust RegistrySignatureTrust(const SettingsStore& settings) {
    SignatureTrust trust;
    trust.requiredOgrn = settings.get(keys::DumpOgrn);
    // An empty DUMP_OGRN falls back to the registry operator's OGRN, so an OGRN is always
    // required.
    if (trust.requiredOgrn.empty()) {
        trust.requiredOgrn = kRegistryOperatorOgrn;
    }
    trust.rootsFile = settings.get(keys::DumpRoots);
    return trust;
}

SignatureVerdict VerifyRegistryArchive(const std::string& archivePath, const SignatureTrust& trust,
                                       const std::function<bool()>& stopRequested,
                                       const DumpSource& unpacking) {
    const RegistryArchive archive(archivePath);
    SignatureVerdict verdict;
    if (!archive.hasDump()) {
        verdict.problem = "в архиве нет файла dump.xml";
        return verdict;
    }
    const std::optional<std::string> signature = archive.dumpSignature();
    if (!signature) {
        verdict.problem = "в архиве нет подписи dump.xml.sig";
        return verdict;
    }
    SignatureTrust withDumpTime = trust;
    // When the dump's updateTime cannot be parsed, the fallback time the caller put in trust stays
    // as it was.
    if (const auto updated = ParseDumpTime(ReadDumpUpdateTime(archivePath))) {
        withDumpTime.fallbackTime = *updated;
    }
    // The caller's source takes precedence; otherwise this archive's own dump.xml entry is read.
    DumpSource content = unpacking ? unpacking : archive.rawDump();
    if (stopRequested) {
        // content is captured by value before it is reassigned, so the wrapper calls the earlier
        // source and not itself; it checks for a stop before each block and throws DumpError to
        // end the check.
        content = [content, stopRequested](char* buffer, size_t capacity) -> size_t {
            if (stopRequested()) {
                throw DumpError("проверка подписи прервана");
            }
            return content(buffer, capacity);
        };
    }
    return VerifyDetachedSignature(*signature, content, withDumpTime);
}

SignatureVerdict CheckSavedArchiveSignature(
    const SettingsStore& settings, const std::string& archivePath,
    const std::optional<SignatureVerdict>& checkedBeforeSaving) {
    SignatureVerdict verdict;
    try {
        verdict = checkedBeforeSaving
                      ? *checkedBeforeSaving
                      : VerifyRegistryArchive(archivePath, RegistrySignatureTrust(settings));
    } catch (const std::exception& e) {
        // A failure to read or verify becomes the verdict's problem text, so this function returns
        // instead of throwing.
        verdict.problem = FailureText(e);
    }
    const std::string line = SignatureVerdictLine(verdict);
    WriteWorkLog(line);
    if (!verdict.verified && ErrorMailsWanted(settings)) {
        SendReport(settings, "Подпись реестра не подтверждена",
                   line + ".\nАрхив: " + archivePath +
                       "\nКоманда ONSAVE для этого архива не запускалась; проверить архив: "
                       "vardex verify " +
                       archivePath,
                   "сообщение о неподтвержденной подписи реестра", " по причине: ");
    }
    return verdict;
}

std::string SignatureVerdictLine(const SignatureVerdict& verdict) {
    if (!verdict.verified) {
        return "Подпись реестра не подтверждена: " + verdict.problem;
    }
    // A verified verdict must carry signer facts; an unverified one is described by its problem
    // alone.
    const SignerFacts& signer = *verdict.signer;
    std::string line =
        "Подпись реестра проверена: " + signer.organisation + ", ОГРН " + signer.ogrn;
    if (signer.signingTime) {
        line += ", подписан " + FormatDisplayTime(UnixSecondsToLocal(*signer.signingTime));
    }
    return line;
}

}  // namespace vardex
