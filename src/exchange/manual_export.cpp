/*
 * Writes a signed request and its signature to files for submission by hand. ExportRequest signs
 * first, asks about every existing file before touching any, then writes the request and the
 * signature. If the signature cannot be written, it restores the old request. Each overwrite is
 * recorded as an event only after both writes succeed.
 */
#include "exchange/manual_export.h"

#include "common/event_record.h"
#include "crypto/crypt_error.h"
#include "exchange/request_document.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace vardex {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a link counts as an existing file even when it points nowhere, and the operator is
    // asked before it is replaced.
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> OldContent(const std::string& path) {
    if (!Exists(path)) {
        return std::nullopt;
    }
    return ReadFileData(path);
}

}  // namespace

bool ExportRequest(const OperatorIdentity& identity, const std::string& requestPath,
                   LocalTime requestTime, const OverwriteQuestion& ask) {
    if (!identity.certMgr) {
        throw VCERT_Error("Не выбран сертификат для подписи");
    }
    const std::string requestFile = std::filesystem::absolute(requestPath).lexically_normal();
    const std::string signatureFile = SignatureFileFor(requestFile);

    const std::string document = BuildRequestDocument(identity, requestTime, true);
    std::string signature;
    // Signing happens before any question or write, so a signing failure leaves both files
    // untouched.
    identity.certMgr->SignText(document, "", true, false, signature);

    const bool requestExists = Exists(requestFile);
    const bool signatureExists = Exists(signatureFile);
    for (const auto& [path, exists] :
         {std::pair{requestFile, requestExists}, std::pair{signatureFile, signatureExists}}) {
        if (exists && !ask("Файл с именем " + path + " уже существует.\r\nПерезаписать?")) {
            return false;
        }
    }

    // The old request is read before it is overwritten, so that it can be written back if the
    // signature write fails.
    const std::optional<std::string> oldRequest = OldContent(requestFile);
    WriteFileAtomically(requestFile, document);
    try {
        WriteFileAtomically(signatureFile, signature);
    } catch (...) {
        // Put the old request back: a request without its signature is of no use.
        try {
            if (oldRequest) {
                WriteFileAtomically(requestFile, *oldRequest);
            } else {
                // With no old request, the new one is removed instead, so no request is left
                // without its signature.
                std::remove(requestFile.c_str());
            }
        } catch (const FileError&) {
        }
        // A FileError while restoring is dropped, so the signature write's own error is the one
        // rethrown.
        throw;
    }
    if (requestExists) {
        WriteEventRecord("Файл " + requestFile + " перезаписан");
    }
    if (signatureExists) {
        WriteEventRecord("Файл " + signatureFile + " перезаписан");
    }
    return true;
}

}  // namespace vardex
