/*
 * Lists the certificates with a private key from the user's store and then the computer's store,
 * as SigningCandidate records carrying serial, subject, validity dates and store.
 */
#include "crypto/signing_candidates.h"

#include "common/files.h"
#include "crypto/cert_info.h"

#include <algorithm>

namespace vardex {
namespace {

void AddCandidates(StoreKind kind, std::vector<SigningCandidate>& candidates) {
    std::vector<StoredCert> certs;
    try {
        certs = ReadStore(kind);
    } catch (const FileError&) {
        return;
    }
    for (const StoredCert& cert : certs) {
        if (!cert.key) {
            continue;
        }
        CertInfoRecord info;
        FillCertInfo(
            cert.der,
            cert_info::Serial | cert_info::Subject | cert_info::NotBefore | cert_info::NotAfter,
            info);
        SigningCandidate candidate;
        candidate.serial = info.serial;
        // A serial such as "01:0A:FF" becomes "010AFF". Duplicates are not removed, so a
        // certificate with its key in both stores appears once per store.
        std::erase(candidate.serial, ':');
        candidate.subject = info.subject;
        candidate.notBefore = info.notBefore;
        candidate.notAfter = info.notAfter;
        candidate.store = kind;
        candidates.push_back(std::move(candidate));
    }
}

}  // namespace

std::vector<SigningCandidate> ListSigningCandidates() {
    std::vector<SigningCandidate> candidates;
    AddCandidates(StoreKind::User, candidates);
    AddCandidates(StoreKind::Machine, candidates);
    return candidates;
}

}  // namespace vardex
