#pragma once

#include "common/clock.h"
#include "common/files.h"
#include "crypto/operator_identity.h"

#include <string>

namespace vardex {

// The signature file that goes with a request file.
inline std::string SignatureFileFor(const std::string& requestPath) {
    return requestPath + ".p7s";
}

// Writes the request document (e-mail line always present) to requestPath and its
// detached signature to requestPath + ".p7s", for submission by hand. The two files
// belong together, so both are written or neither: both are built first, the question
// is asked for every file that exists already, and one "no" leaves both files as they
// were. Returns false when the operator declined. Throws on a signing or writing
// failure, leaving the old files in place.
bool ExportRequest(const OperatorIdentity& identity, const std::string& requestPath,
                   LocalTime requestTime, const OverwriteQuestion& ask);

}  // namespace vardex
