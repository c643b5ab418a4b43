#pragma once

#include "support/temp_dir.h"

#include <string>

namespace vardex::test {

// Runs a shell command; returns its exit status and its output (stdout, and stderr when
// the command sends it there) in `output` when given.
int RunShell(const std::string& command, std::string* output = nullptr);

// Runs the openssl command with the tests' configuration, which loads the GOST engine.
// `arguments` is a shell text; `env` is put before the command ("NAME=value "). Returns the exit
// status; the output (stdout and stderr) goes into `output` when given.
int RunOpenSsl(const std::string& arguments, std::string* output = nullptr,
               const std::string& env = {});

// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);

struct GostCert {
    std::string certPath;  // PEM
    std::string keyPath;   // PEM, PKCS#8, unencrypted
    std::string der;
    std::string serialHex;  // the serial's encoded bytes in hexadecimal, as the stores show it
};

// Certificates made once per test binary with openssl and the GOST engine.
struct GostCerts {
    std::string folder;
    // GOST 2012-256, an organisation: O with a comma, INNLE and INN, OGRN, e-mail,
    // private-key usage period 2025-01-01 .. 2027-06-01, valid for ten years.
    GostCert org256;
    // GOST 2012-512, an individual entrepreneur: no O, INN, OGRNIP, SNILS, e-mail.
    GostCert ip512;
    // GOST 2001 (digest GOST R 34.11-94), only INN, no e-mail; serial with a leading zero
    // byte. Empty paths when the engine can no longer make such keys.
    GostCert gost2001;
    // GOST 2012-256, valid 2020-01-01 .. 2021-01-01 only.
    GostCert expired;
    // GOST 2012-256, valid from 0001-01-01 00:00:00 to 9999-12-31 23:59:59 UTC.
    GostCert farDates;
    // GOST 2012-256 of the registry operator (its OGRN and INN), valid in 2015 only: the
    // signer of an archive of years ago.
    GostCert registry2015;
};
const GostCerts& TestCerts();

// The user's and the computer's certificate stores in a fresh folder for the life of the
// object: XDG_DATA_HOME and VARDEX_MACHINE_STORE point into it.
class TempStores {
public:
    TempStores();
    const TempDir& dir() const { return m_dir; }
    std::string userStore() const;
    std::string machineStore() const;
    // Copies the certificate and its key into a store, as an administrator would.
    void addUser(const GostCert& cert) const;
    void addMachine(const GostCert& cert) const;

private:
    TempDir m_dir;
    ScopedEnv m_dataHome;
    ScopedEnv m_machine;
};

// A certificate directory of the Verba-OW stand-in library (VARDEX_VERBA_STANDIN_DIR):
// a certificate without its key first, then `own` with its key under the key name
// "own-key-01", which makes it the own certificate.
void MakeVerbaDirectory(const std::string& folder, const GostCert& own);

// Verifies a detached DER signature with the independent openssl command; returns the
// command's output, and success in `ok`.
std::string OpenSslVerifyDetached(const std::string& contentPath, const std::string& signaturePath,
                                  bool& ok);
// The dotted identifier of the digest algorithm that openssl reports for the first signer.
std::string OpenSslSignerDigest(const std::string& signaturePath);

}  // namespace vardex::test
