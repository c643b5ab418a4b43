#pragma once

#include "crypto/signing_candidates.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vardex {

// Lets the user pick one of the certificates that can sign; returns its serial, or
// nothing when the dialog was cancelled.
std::optional<std::string> ChooseCertSerial(QWidget* owner,
                                            const std::vector<SigningCandidate>& candidates);
inline std::optional<std::string> ChooseCertSerial(QWidget* owner) {
    return ChooseCertSerial(owner, ListSigningCandidates());
}

}  // namespace vardex
