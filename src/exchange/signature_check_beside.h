#pragma once

#include "crypto/detached_signature.h"
#include "registry/registry_archive.h"

#include <functional>
#include <optional>
#include <string>

namespace vardex {

// The check of a registry archive's signature beside a command's reading of its dump:
// handed to the reading as its `alongside`, it hashes the bytes the reading unpacks, so
// that the archive unpacks once for both. When no reading handed it the bytes (the
// archive has no dump, the command failed first), verdict() reads the archive on its own.
class SignatureCheckBeside {
public:
    SignatureCheckBeside(std::string archivePath, SignatureTrust trust,
                         std::function<bool()> stopRequested = {});

    // For RegistryArchive::readDump or summarize: valid while this object lives.
    DumpBytesReader reader();

    // Once the reading returned. A failure to check is a verdict that did not verify.
    SignatureVerdict verdict();

private:
    SignatureVerdict check(const DumpSource& unpacking) const;

    std::string m_archivePath;
    SignatureTrust m_trust;
    std::function<bool()> m_stopRequested;
    std::optional<SignatureVerdict> m_verdict;
};

}  // namespace vardex
