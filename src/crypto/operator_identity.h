#pragma once

#include "crypto/cert_info.h"
#include "crypto/cert_mgr.h"
#include "settings/settings_store.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace vardex {

enum class RunMode { Application, Service };

// Who the registry requests come from, read from the signing certificate, with the
// manager that signs them.
struct OperatorIdentity {
    std::unique_ptr<TVCertMgr> certMgr;
    CertInfoRecord signingCertInfo;  // serial, subject, not after, key usage period
    std::string operatorName;
    std::string operatorInn;
    std::string operatorOgrn;  // OGRN, or OGRNIP of an individual entrepreneur
    std::string operatorEmail;
};

// The signing certificate or its private key has expired.
class CertExpiredError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the manager of the provider type of the settings, finds the signing certificate
// and reads the operator's name, INN, OGRN and e-mail from its subject. Application mode
// looks in the user's store and then the computer's; service mode only in the computer's.
// Throws on failure with the message for the operator. An expired certificate is thrown
// on as CertExpiredError in application mode (the identity is filled all the same) and
// only logged in service mode.
void ReadOperatorIdentity(const SettingsStore& settings, RunMode mode, OperatorIdentity& identity);

// Throws CertExpiredError when the private key's or the certificate's end lies before
// the present moment.
void CheckCertValidity(const CertInfoRecord& signingCertInfo);

}  // namespace vardex
