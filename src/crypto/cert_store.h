#pragma once

#include "crypto/crypt_error.h"
#include "crypto/openssl_ptr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// The two certificate stores are folders of PEM or DER certificates, PEM or DER
// (PKCS#8) private keys and PKCS#12 files without a password, in any combination; a
// certificate's key is whichever key in the same folder holds its public key.
enum class StoreKind {
    User,     // $XDG_DATA_HOME/vardex/certs, default ~/.local/share/vardex/certs
    Machine,  // $VARDEX_MACHINE_STORE, default /etc/vardex/certs
};

// The store's folder. Throws FileError for the user's store when neither XDG_DATA_HOME
// nor HOME is an absolute path.
std::string StorePath(StoreKind kind);

// No certificate, key, PKCS#12 or password file is larger; a larger one is not read.
inline constexpr std::uint64_t kLargestCertFile = 1024 * 1024;

struct StoredCert {
    std::string der;
    std::string path;               // the file it came from; empty for a free-standing one
    std::shared_ptr<EVP_PKEY> key;  // null when the store holds no matching key
};

// Every certificate of the folder, in the order of its file names; files that hold
// nothing readable are passed over. A missing folder is an empty store. Keys protected
// by a password are not read (nobody is there to type it for the service).
std::vector<StoredCert> ReadStore(const std::string& folder);
inline std::vector<StoredCert> ReadStore(StoreKind kind) {
    return ReadStore(StorePath(kind));
}

// Where an import put its files.
struct ImportedCert {
    std::string der;
    std::string certPath;
    std::string keyPath;  // empty when no key was imported
};

// Reads a certificate (PEM or DER) and, when given, its private key (PEM or DER,
// encrypted ones with the password) and writes them into the store folder: the
// certificate as PEM, the key as unencrypted PKCS#8 PEM with mode 0600, in folders
// created with mode 0700. Throws
// ECryptError when a file cannot be read or the key does not belong to the certificate.
ImportedCert ImportCertificate(const std::string& folder, std::string_view certBytes,
                               std::optional<std::string_view> keyBytes,
                               const std::string& password);
// The password does not open a PKCS#12 file.
class Pkcs12PasswordError : public ECryptError {
public:
    using ECryptError::ECryptError;
};

// The same from a PKCS#12 file: its own certificate and key. Throws Pkcs12PasswordError
// when the password does not open the file and ECryptError when it holds no private key.
ImportedCert ImportPkcs12(const std::string& folder, std::string_view pkcs12Bytes,
                          const std::string& password);
// Whether the bytes look like a PKCS#12 file rather than a certificate.
bool IsPkcs12(std::string_view bytes);

// What a file offers as a private key, PEM or DER, found by parsing it.
enum class KeyContent {
    None,
    Plain,      // a key that reads without a password
    Encrypted,  // only keys under a password
};
KeyContent FindPrivateKey(std::string_view bytes);

}  // namespace vardex
