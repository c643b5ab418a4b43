/*
 * Submits one signed registry request and reports failures. SubmitRequest builds the document,
 * checks the certificate, signs, wraps both in Base64 in an envelope, posts it and reads result,
 * code and comment out of the answer. Every exception goes to HandleFailure, which logs it at each
 * attempt. Only at the last attempt does it mail, sending either one short notice or a two-mail
 * report whose second mail attaches the request and signature files.
 */
#include "exchange/request_submission.h"

#include "common/base64.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/text.h"
#include "crypto/crypt_error.h"
#include "exchange/exchange_notice.h"
#include "exchange/request_document.h"
#include "exchange/service_endpoint.h"
#include "exchange/soap_envelope.h"
#include "exchange/soap_response.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

namespace vardex {
namespace {

constexpr const char* kResultPath = "SOAP-ENV:Body/ns1:sendRequestResponse/result";
constexpr const char* kCodePath = "SOAP-ENV:Body/ns1:sendRequestResponse/code";
constexpr const char* kCommentPath = "SOAP-ENV:Body/ns1:sendRequestResponse/resultComment";

// second picks the wording of the mail that carries the attachments; both mails share the time and
// the message, so they read as one report.
std::string ReportBody(bool second, const std::string& time, const std::string& message) {
    const std::string rule = "------------------";
    const std::vector<std::string> lines = {
        rule,
        second ? "Это второе письмо с уведомлением об ошибке и вложениями."
               : "Это первое письмо с уведомлением об ошибке. Будет второе письмо с вложением.",
        rule,
        "",
        "Ошибка при отправке запроса " + time + ". " + message + ".",
        "",
        "Эта ошибка может быть вызвана различными причинами, например, проблемами с сетью "
        "или неработоспособностью сайта Роскомнадзора. Попробуйте подать запрос вручную, "
        "перейдя на страницу " +
            ManualSubmissionPage() + ".",
        second ? "Файл запроса с электронной подписью находится во вложении ко этому письму."
               : "Файл запроса с электронной подписью находится во вложении ко второму письму.",
        second ? "Если вложения не пришли, то они, возможно, были заблокированы "
                 "почтовой программой или другими средствами."
               : "Если Вам не пришло письмо с вложением, то, возможно, оно было блокировано "
                 "почтовой программой или другими средствами.",
        "",
        "В любом случае, Вы можете сформировать запрос в программе нажав на кнопку "
        "\"Сохранить файл запроса и электронной подписи\" в правом верхнем углу.",
    };
    std::string body;
    // Lines are joined by CR LF, with none after the last.
    for (size_t i = 0; i < lines.size(); ++i) {
        body += lines[i];
        if (i + 1 < lines.size()) {
            body += "\r\n";
        }
    }
    return body;
}

// The request and its signature as the files the second mail carries; returns their paths.
std::vector<std::string> WriteReportFiles(const std::string& document,
                                          const std::string& signature) {
    const std::string folder = ReportFilesFolder();
    const std::string requestFile = folder + "/vardex_request_file.txt";
    const std::string signatureFile = folder + "/vardex_signature_file.txt";
    // Mode 0600 keeps the request and its signature readable by this user only, inside a folder of
    // its own.
    WriteFileAtomically(requestFile, document, 0600);
    WriteFileAtomically(signatureFile, signature, 0600);
    return {requestFile, signatureFile};
}

// Both mails are sent; the error of the last one that failed is the report's. Without its
// files the second mail cannot go, and the error that kept them from being written is the
// report's; the first mail, which says what failed and how to submit by hand, goes all
// the same.
std::string MailFailureReport(const SettingsStore& settings, const std::string& message,
                              const std::string& document, const std::string& signature) {
    std::vector<std::string> attachments;
    std::string filesError;
    try {
        // A failure to write the files is kept rather than thrown, so the first mail still goes.
        attachments = WriteReportFiles(document, signature);
    } catch (const std::exception& e) {
        filesError = FailureText(e);
    }
    const std::string recipient = settings.get(keys::Email);
    const std::string time = NoticeTime();
    const std::string first =
        SendNotice(settings, recipient, "Ошибка при отправке запроса. Письмо 1",
                   ReportBody(false, time, message));
    if (!filesError.empty()) {
        // Without the files the second mail is not sent, and the file error is returned even when
        // the first mail failed too.
        return filesError;
    }
    const std::string second =
        SendNotice(settings, recipient, "Ошибка при отправке запроса. Письмо 2",
                   ReportBody(true, time, message), attachments);
    // The second mail's error wins when both fail; the empty result means both went.
    return second.empty() ? first : second;
}

void HandleFailure(ExchangeContext& context, int submitAttempt, const std::exception& failure,
                   const std::string& document, const std::string& signature) {
    const SettingsStore& settings = context.settings;
    const std::string message = FailureText(failure);
    // The hint is added only when STARTTYPE is "2" and the failure is a CertNotInStoreError; it
    // goes into the log line and into the short mail.
    const std::string hint =
        settings.get(keys::StartType) == "2" &&
                dynamic_cast<const CertNotInStoreError*>(&failure) != nullptr
            ? ". Одной из возможных причин может быть отсутствие сертификата в хранилище "
              "компьютера."
            : "";
    WriteWorkLog("Ошибка при отправке запроса: " + message + hint);
    // Every attempt is logged, but only attempt kLastSubmitAttempt mails, and only when MAILERR
    // allows it.
    if (submitAttempt != kLastSubmitAttempt || !ErrorMailsWanted(settings)) {
        return;
    }
    std::string error;
    // With the hint, a single notice without attachments goes instead of the two-mail report.
    if (!hint.empty()) {
        error = SendNotice(settings, settings.get(keys::Email), "Ошибка при отправке запроса.",
                           "Ошибка при отправке запроса " + NoticeTime() + ". " + message + hint);
    } else {
        // Anything MailFailureReport throws becomes the logged error, so HandleFailure itself does
        // not throw from here.
        try {
            error = MailFailureReport(settings, message, document, signature);
        } catch (const std::exception& e) {
            error = FailureText(e);
        }
    }
    LogMailOutcome(settings.get(keys::Email), "сообщение об ошибке", " по причине: ", error);
}

}  // namespace

std::string ReportFilesFolder() {
    return PrivateTempFolder("vardex");
}

std::string SubmitRequest(ExchangeContext& context, int submitAttempt) {
    const OperatorIdentity& identity = context.identity;
    // The document is built before the try so that HandleFailure can attach it. The signature
    // stays empty when the failure comes before signing, and the report then carries that empty
    // signature.
    const std::string document = BuildRequestDocument(identity, Now(), false);
    std::string signature;
    try {
        // The certificate is checked, and the presence of a signer confirmed, before anything is
        // signed or sent.
        CheckCertValidity(identity.signingCertInfo);
        if (!identity.certMgr) {
            throw std::runtime_error("Не выбран сертификат для подписи запроса");
        }
        identity.certMgr->SignText(document, "", true, false, signature);
        WriteWorkLog("Запрос подписан");
        const std::string envelope =
            SendRequestEnvelope(Base64Encode(document), Base64Encode(signature));
        const std::string answer = context.http.PostEnvelope("http", envelope);
        WriteWorkLog("Запрос отправлен");
        // The reader is told the three paths to collect, then fed the whole answer and finished
        // before any value is asked for.
        SoapResponseReader reader({kResultPath, kCodePath, kCommentPath});
        reader.feed(answer);
        reader.finish();
        // Only a result of exactly "true" yields a code; any other result logs the service's
        // comment and returns the empty text.
        if (reader.require(kResultPath) == "true") {
            const std::string code = reader.require(kCodePath);
            WriteWorkLog("Получен идентификатор запроса (" + code + ")");
            return code;
        }
        WriteWorkLog("Код не получен:" + ServiceText(reader.require(kCommentPath)));
        return {};
    } catch (const std::exception& e) {
        HandleFailure(context, submitAttempt, e, document, signature);
        return {};
    }
}

}  // namespace vardex
