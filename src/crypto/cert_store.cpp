/*
 * Reads and writes certificate stores kept as folders of files, using OpenSSL with the GOST engine
 * required before any parsing. ReadStore collects certificates and unencrypted private keys from
 * every regular file in name order (PEM, DER or password-less PKCS#12), then pairs each
 * certificate with the first key whose public half matches. ImportCertificate and ImportPkcs12
 * parse the material they are given and pass it to WriteIntoStore. That function checks the key
 * against the certificate and writes the key file before the certificate file. StorePath picks the
 * folder for the user's or the computer's store from the environment.
 */
#include "crypto/cert_store.h"

#include "common/files.h"
#include "crypto/crypt_error.h"
#include "crypto/dn_names.h"
#include "crypto/gost_engine.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vardex {
namespace {

// Never asks: a missing password makes an encrypted key unreadable instead of a prompt.
int NoPassword(char*, int, int, void*) {
    return 0;
}

// Copies the password into OpenSSL's buffer and returns its length. A password longer than the
// buffer returns 0, which OpenSSL treats as failure, so the key reads as unreadable.
int GivenPassword(char* buffer, int size, int, void* userData) {
    const auto* password = static_cast<const std::string*>(userData);
    if (password->size() > static_cast<size_t>(size)) {
        return 0;
    }
    std::copy(password->begin(), password->end(), buffer);
    return static_cast<int>(password->size());
}

// A "-----BEGIN " marker anywhere makes the whole buffer count as PEM, so it is then parsed only
// as PEM.
bool LooksLikePem(std::string_view bytes) {
    return bytes.find("-----BEGIN ") != std::string_view::npos;
}

// PEM input is read certificate by certificate until a read fails; DER input gives at most one
// certificate.
std::vector<X509Ptr> ReadCertificates(std::string_view bytes) {
    std::vector<X509Ptr> certs;
    if (LooksLikePem(bytes)) {
        BioPtr bio = MemoryBio(bytes);
        while (bio) {
            X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr));
            if (!cert) {
                break;
            }
            certs.push_back(std::move(cert));
        }
    } else if (X509Ptr cert = CertFromDer(bytes)) {
        certs.push_back(std::move(cert));
    }
    // Failed parse attempts leave entries in OpenSSL's per-thread error queue; clearing it keeps
    // them from surfacing in a later, unrelated error report.
    ERR_clear_error();
    return certs;
}

// Without a password, NoPassword makes encrypted keys fail instead of prompting. PEM input yields
// every key block that can be read. Other input is tried as PKCS#8 through the BIO, then as a
// plain DER key of any known type. The const_cast only fits the callback's void* parameter;
// GivenPassword reads the password as const.
std::vector<PKeyPtr> ReadKeys(std::string_view bytes, const std::string* password) {
    std::vector<PKeyPtr> keys;
    pem_password_cb* callback = password ? GivenPassword : NoPassword;
    void* userData = const_cast<std::string*>(password);
    BioPtr bio = MemoryBio(bytes);
    if (!bio) {
        return keys;
    }
    if (LooksLikePem(bytes)) {
        while (PKeyPtr key{PEM_read_bio_PrivateKey(bio.get(), nullptr, callback, userData)}) {
            keys.push_back(std::move(key));
        }
    } else if (PKeyPtr key{d2i_PKCS8PrivateKey_bio(bio.get(), nullptr, callback, userData)}) {
        keys.push_back(std::move(key));
    } else {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        if (PKeyPtr plain{d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size()))}) {
            keys.push_back(std::move(plain));
        }
    }
    ERR_clear_error();
    return keys;
}

// Walks the PEM blocks until one marks an encrypted key, freeing each block's name, header and
// data on every round. FindPrivateKey calls it only after no plain key could be read.
bool IsEncryptedPem(std::string_view bytes) {
    BioPtr bio = MemoryBio(bytes);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    bool encrypted = false;
    while (!encrypted && bio && PEM_read_bio(bio.get(), &name, &header, &data, &length)) {
        const std::string_view label = name;
        // PKCS#8 "ENCRYPTED PRIVATE KEY", or a traditional key with "Proc-Type: 4,ENCRYPTED".
        encrypted = label == PEM_STRING_PKCS8 ||
                    (label.ends_with("PRIVATE KEY") &&
                     std::string_view(header).find("ENCRYPTED") != std::string_view::npos);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    ERR_clear_error();
    return encrypted;
}

// A DER buffer counts as an encrypted PKCS#8 key only if it parses as X509_SIG and the parse uses
// up every byte. Example: a 100-byte buffer whose structure ends at byte 90 gives false.
bool IsEncryptedDerKey(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    X509_SIG* sig = d2i_X509_SIG(nullptr, &p, static_cast<long>(bytes.size()));
    const bool whole =
        sig && p == reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
    X509_SIG_free(sig);
    ERR_clear_error();
    return whole;
}

struct Pkcs12Content {
    PKeyPtr key;   // null when the file holds none
    X509Ptr cert;  // the key's certificate; without a key, the first one of the file
};

// nullopt when the password does not open the file.
std::optional<Pkcs12Content> ReadPkcs12(std::string_view bytes, const std::string& password) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!pkcs12) {
        ERR_clear_error();
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    // PKCS12_parse fails both on a wrong password and on a damaged file, and both give nullopt
    // here.
    if (!PKCS12_parse(pkcs12.get(), password.c_str(), &key, &cert, &chain)) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Without a key every certificate lands in the chain.
    if (!cert && sk_X509_num(chain) > 0) {
        // Shifting takes the first certificate out of the stack, so freeing the rest of the stack
        // leaves it alive.
        cert = sk_X509_shift(chain);
    }
    sk_X509_pop_free(chain, X509_free);
    return Pkcs12Content{PKeyPtr(key), X509Ptr(cert)};
}

// Compares the certificate's public key with the key; a certificate whose public key cannot be
// decoded matches nothing.
bool KeyMatches(X509* cert, EVP_PKEY* key) {
    const EVP_PKEY* publicKey = X509_get0_pubkey(cert);
    const bool matches = publicKey && EVP_PKEY_eq(publicKey, key) == 1;
    ERR_clear_error();
    return matches;
}

std::string PemOfCert(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_X509(bio.get(), cert)) {
        ThrowCryptError("Ошибка записи сертификата");
    }
    return BioBytes(bio.get());
}

// Writes the key as unencrypted PKCS#8 PEM, with no cipher, which is why WriteIntoStore gives the
// key file mode 0600.
std::string PemOfKey(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        !PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) {
        ThrowCryptError("Ошибка записи закрытого ключа");
    }
    return BioBytes(bio.get());
}

// File names from the serial and the start of the thumbprint, so that certificates of
// different issuers with equal serials do not meet.
std::string StoreFileStem(X509* cert) {
    // Appends the first four SHA-1 digest bytes, or fewer if the digest came out shorter, after an
    // underscore to the serial in hex.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha1(), digest, &length);
    return SerialToHex(CertSerialBytes(cert)) + "_" +
           SerialToHex(std::string_view(reinterpret_cast<char*>(digest), std::min(length, 4u)));
}

// What root imports into a store that belongs to another user (the service user's store
// of the computer) is given to that user; otherwise the service could not read the key.
void GiveToStoreOwner(const std::string& folder, const std::string& path) {
    // Acts only when running as root on an existing folder owned by a non-root user; in every
    // other case the file keeps its current owner. A failure throws after the file has already
    // been written.
    struct stat st {};
    if (::geteuid() != 0 || ::stat(folder.c_str(), &st) != 0 || st.st_uid == 0) {
        return;
    }
    if (::lchown(path.c_str(), st.st_uid, st.st_gid) != 0) {
        throw FileError("Не удалось передать файл " + path +
                        " владельцу хранилища: " + std::strerror(errno));
    }
}

// A key that does not belong to the certificate is refused before anything is created. The files
// are named <stem>.key and <stem>.crt, so importing the same certificate again overwrites its
// files instead of adding copies.
ImportedCert WriteIntoStore(const std::string& folder, X509* cert, EVP_PKEY* key) {
    if (key && !KeyMatches(cert, key)) {
        throw ECryptError("Закрытый ключ не соответствует сертификату");
    }
    if (!EnsurePrivateFolder(folder)) {
        throw FileError("Не могу создать папку " + folder);
    }
    const std::string stem = WithTrailingSeparator(folder) + StoreFileStem(cert);
    ImportedCert imported{CertToDer(cert), stem + ".crt", {}};
    // The key goes first: a certificate without its key would list as one that cannot sign.
    if (key) {
        imported.keyPath = stem + ".key";
        WriteFileAtomically(imported.keyPath, PemOfKey(key), 0600);
        GiveToStoreOwner(folder, imported.keyPath);
    }
    // The certificate file is world-readable (0644), unlike the key file.
    WriteFileAtomically(imported.certPath, PemOfCert(cert), 0644);
    GiveToStoreOwner(folder, imported.certPath);
    return imported;
}

}  // namespace

// A nonempty VARDEX_MACHINE_STORE moves the computer's store. For the user's store an absolute
// XDG_DATA_HOME wins, so /data gives /data/vardex/certs. A relative value is ignored and HOME is
// used instead, so /home/u gives /home/u/.local/share/vardex/certs.
std::string StorePath(StoreKind kind) {
    if (kind == StoreKind::Machine) {
        const char* machine = std::getenv("VARDEX_MACHINE_STORE");
        return machine && *machine ? machine : "/etc/vardex/certs";
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return WithTrailingSeparator(dataHome) + "vardex/certs";
    }
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        // Otherwise the store would land in a folder of the file system's root.
        throw FileError(
            "Не удалось найти хранилище сертификатов пользователя: не задана "
            "переменная окружения HOME или XDG_DATA_HOME");
    }
    return WithTrailingSeparator(home) + ".local/share/vardex/certs";
}

// A missing or unreadable folder gives an empty list, because iteration stops at the first error.
// Sorting the names keeps the result in the same order from run to run. Files that ReadRegularFile
// rejects, such as files that are not regular or are larger than kLargestCertFile, are skipped.
std::vector<StoredCert> ReadStore(const std::string& folder) {
    RequireGostEngine();
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());

    std::vector<std::pair<X509Ptr, std::string>> certs;
    std::vector<std::shared_ptr<EVP_PKEY>> keys;
    for (const std::string& file : files) {
        std::string bytes;
        try {
            bytes = ReadRegularFile(file, kLargestCertFile);
        } catch (const FileError&) {
            continue;
        }
        for (X509Ptr& cert : ReadCertificates(bytes)) {
            certs.emplace_back(std::move(cert), file);
        }
        // Keys are pooled across all files, so a certificate and its key may sit in different
        // files. Shared ownership lets several certificates with the same public key use one key.
        for (PKeyPtr& key : ReadKeys(bytes, nullptr)) {
            keys.emplace_back(std::move(key));
        }
        // Only non-PEM files are tried as PKCS#12, and only with an empty password, so a protected
        // one adds nothing.
        if (!LooksLikePem(bytes)) {
            if (auto content = ReadPkcs12(bytes, ""); content && content->cert) {
                if (content->key) {
                    keys.emplace_back(std::move(content->key));
                }
                certs.emplace_back(std::move(content->cert), file);
            }
        }
    }

    std::vector<StoredCert> stored;
    // Each certificate gets the first matching key in file order, or a null key if none matches.
    // Every certificate is kept, including duplicates from different files.
    for (auto& [cert, file] : certs) {
        StoredCert entry{CertToDer(cert.get()), file, nullptr};
        for (const auto& key : keys) {
            if (KeyMatches(cert.get(), key.get())) {
                entry.key = key;
                break;
            }
        }
        stored.push_back(std::move(entry));
    }
    return stored;
}

// Checks only that the bytes parse as a PKCS#12 structure; no password is involved.
bool IsPkcs12(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    ERR_clear_error();
    return pkcs12 != nullptr;
}

// Returns Plain when an unencrypted key can be read, Encrypted when a password-protected key is
// recognized, and None otherwise.
KeyContent FindPrivateKey(std::string_view bytes) {
    RequireGostEngine();
    if (!ReadKeys(bytes, nullptr).empty()) {
        return KeyContent::Plain;
    }
    const bool encrypted = LooksLikePem(bytes) ? IsEncryptedPem(bytes) : IsEncryptedDerKey(bytes);
    return encrypted ? KeyContent::Encrypted : KeyContent::None;
}

// Only the first certificate in certBytes is imported, and with keyBytes, the first key that the
// password opens. Without keyBytes the certificate is stored on its own.
ImportedCert ImportCertificate(const std::string& folder, std::string_view certBytes,
                               std::optional<std::string_view> keyBytes,
                               const std::string& password) {
    RequireGostEngine();
    std::vector<X509Ptr> certs = ReadCertificates(certBytes);
    if (certs.empty()) {
        throw ECryptError("Файл не содержит сертификата в формате PEM или DER");
    }
    PKeyPtr key;
    if (keyBytes) {
        std::vector<PKeyPtr> keys = ReadKeys(*keyBytes, &password);
        if (keys.empty()) {
            throw ECryptError("Не удалось прочитать закрытый ключ (неверный формат или пароль)");
        }
        key = std::move(keys.front());
    }
    return WriteIntoStore(folder, certs.front().get(), key.get());
}

// A wrong password or a damaged file raises Pkcs12PasswordError. A file that opens but lacks a key
// or certificate raises ECryptError instead.
ImportedCert ImportPkcs12(const std::string& folder, std::string_view pkcs12Bytes,
                          const std::string& password) {
    RequireGostEngine();
    auto content = ReadPkcs12(pkcs12Bytes, password);
    if (!content) {
        throw Pkcs12PasswordError("Не удалось прочитать файл PKCS#12 (неверный формат или пароль)");
    }
    if (!content->key) {
        throw ECryptError("Файл PKCS#12 не содержит закрытого ключа");
    }
    if (!content->cert) {
        throw ECryptError("Файл PKCS#12 не содержит сертификата");
    }
    return WriteIntoStore(folder, content->cert.get(), content->key.get());
}

}  // namespace vardex
