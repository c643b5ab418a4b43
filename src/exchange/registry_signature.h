#pragma once

#include "crypto/detached_signature.h"
#include "registry/dump_reader.h"
#include "settings/settings_store.h"

#include <functional>
#include <optional>
#include <string>

namespace vardex {

// The OGRN of the registry operator, whose certificate signs every registry.
inline constexpr const char* kRegistryOperatorOgrn = "1087746736296";

// What the registry's signature must satisfy by the settings: the signer's OGRN
// (DUMP_OGRN, the registry operator's by default) and, when DUMP_ROOTS names a file, a
// chain to its root certificates.
SignatureTrust RegistrySignatureTrust(const SettingsStore& settings);

// Verifies dump.xml.sig over the whole dump.xml of the archive, streamed out of the ZIP,
// judging the certificates at the signing time or, without one, at the dump's updateTime.
// A missing signature or dump is a verdict too; an archive that cannot be read throws
// DumpError. When stopRequested, polled between blocks, says so, the check ends with a
// verdict that did not verify. With `unpacking`, dump.xml's bytes come from it, as another
// reading of the same archive unpacks them (RegistryArchive::readDump's alongside).
SignatureVerdict VerifyRegistryArchive(const std::string& archivePath, const SignatureTrust& trust,
                                       const std::function<bool()>& stopRequested = {},
                                       const DumpSource& unpacking = {});

// The check after a fetch saved an archive: verifies it (unless it was checked before it
// was saved), writes the verdict to the work log and, when it does not verify, mails it to
// EMAIL (unless MAILERR is "0"). An archive that cannot be read is a verdict too. Never
// throws.
SignatureVerdict CheckSavedArchiveSignature(
    const SettingsStore& settings, const std::string& archivePath,
    const std::optional<SignatureVerdict>& checkedBeforeSaving = std::nullopt);

// The verdict on one line for the log and the mails: "Подпись реестра проверена: ..." or
// "Подпись реестра не подтверждена: ...".
std::string SignatureVerdictLine(const SignatureVerdict& verdict);

}  // namespace vardex
