/*
 * Computes a registry archive's signature verdict at most once and caches it in m_verdict. It is
 * filled either by the reader lambda, from the bytes a dump reading unpacks, or by verdict()
 * reading the archive alone. Any exception from the check becomes an unverified verdict whose
 * problem is the failure text.
 */
#include "exchange/signature_check_beside.h"

#include "exchange/exchange_notice.h"
#include "exchange/registry_signature.h"

#include <exception>
#include <utility>

namespace vardex {

SignatureCheckBeside::SignatureCheckBeside(std::string archivePath, SignatureTrust trust,
                                           std::function<bool()> stopRequested)
    : m_archivePath(std::move(archivePath)),
      m_trust(std::move(trust)),
      m_stopRequested(std::move(stopRequested)) {}

DumpBytesReader SignatureCheckBeside::reader() {
    // Captures this, so the object must outlive the reader. Once a verdict exists, later bytes are
    // ignored.
    return [this](const DumpSource& bytes) {
        if (!m_verdict) {
            m_verdict = check(bytes);
        }
    };
}

SignatureVerdict SignatureCheckBeside::verdict() {
    if (!m_verdict) {
        m_verdict = check({});
    }
    return *m_verdict;
}

SignatureVerdict SignatureCheckBeside::check(const DumpSource& unpacking) const {
    try {
        return VerifyRegistryArchive(m_archivePath, m_trust, m_stopRequested, unpacking);
    } catch (const std::exception& e) {
        SignatureVerdict failed;
        failed.problem = FailureText(e);
        return failed;
    }
}

}  // namespace vardex
