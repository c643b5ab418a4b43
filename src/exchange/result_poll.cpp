/*
 * Polls the registry service for the result of a submitted request and hands a received archive
 * on. PollForResult reads the request code and calls ReceiveArchive. ReceiveArchive posts a
 * getResult envelope and feeds the answer, piece by piece, into a SoapResponseReader. That reader
 * keeps the small result fields whole and streams the archive element into an IncomingArchive,
 * which is opened in the slot's folder. A "false" result becomes NotReady. Any exception becomes
 * Failed. Otherwise the archive is committed under a name from ArchiveFileName, after a ZIP check
 * and, with DUMP_STRICT, a signature check. Once polling stops, ForwardArchive uses the saved
 * outcome, including the previous archive captured before the commit, to log, mail, upload and
 * report.
 */
#include "exchange/result_poll.h"

#include "exchange/registry_signature.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"
#include "delivery/ftp_upload.h"
#include "diff/registry_diff.h"
#include "exchange/archive_file.h"
#include "exchange/download_limits.h"
#include "exchange/exchange_notice.h"
#include "exchange/service_error.h"
#include "exchange/soap_envelope.h"
#include "exchange/soap_response.h"
#include "log/work_log.h"
#include "registry/dump_header.h"
#include "registry/unzip.h"
#include "schedule/archive_retention.h"
#include "settings/settings_keys.h"

#include <optional>

namespace vardex {
namespace {

// Paths inside the getResult answer. The first, second and fourth are collected whole by the
// reader; the archive path is only ever streamed.
constexpr const char* kResultPath = "SOAP-ENV:Body/ns1:getResultResponse/result";
constexpr const char* kCommentPath = "SOAP-ENV:Body/ns1:getResultResponse/resultComment";
constexpr const char* kArchivePath = "SOAP-ENV:Body/ns1:getResultResponse/registerZipArchive";
constexpr const char* kResultCodePath = "SOAP-ENV:Body/ns1:getResultResponse/resultCode";
// The one negative resultCode that IsFinalResultCode lets polling continue past.
constexpr int kTryAgainLater = -10;

// The setting key is ReestrDir's text followed by the slot number, so slot 2 reads the second
// folder. An empty folder throws, which PollForResult turns into a Failed outcome. The trailing
// separator lets callers append a file name directly.
std::string SlotFolder(const SettingsStore& settings, int slot) {
    const std::string folder = settings.get(std::string(keys::ReestrDir) + std::to_string(slot));
    if (folder.empty()) {
        throw std::runtime_error("Не указана папка для сохранения реестра (REESTRDIR" +
                                 std::to_string(slot) + ")");
    }
    return WithTrailingSeparator(folder);
}

// Full path of the newest archive in the folder, or empty when there is none. It must run before
// the commit, or the new archive would be found as the newest.
std::string PreviousArchive(const std::string& folder) {
    const std::string newest = FindNewestArchive(folder);
    return newest.empty() ? std::string() : folder + newest;
}

PollOutcome ReceiveArchive(ExchangeContext& context, const PollRequest& request,
                           const std::string& code) {
    const SettingsStore& settings = context.settings;
    const std::string folder = SlotFolder(settings, request.slot);
    const DownloadLimits limits = ReadDownloadLimits(settings);
    std::optional<IncomingArchive> archive;
    SoapResponseReader reader({kResultPath, kCommentPath, kResultCodePath});
    // The IncomingArchive is created only on the first piece of the archive element, so a NotReady
    // answer never opens one.
    reader.streamValue(kArchivePath, [&](std::string_view piece) {
        if (!archive) {
            archive.emplace(folder, limits);
        }
        archive->append(piece);
    });
    // The archive's own limit does not see what surrounds it: an answer of endless blanks
    // or unknown elements would otherwise run as long as the service sends.
    const std::uint64_t largestAnswer = LargestResultAnswer(limits);
    std::uint64_t received = 0;
    // Raw body bytes are counted before they are fed, so an oversized answer throws out of post()
    // while still inside the transfer.
    context.http.post("http", GetResultEnvelope(code), [&](std::string_view piece) {
        received += piece.size();
        if (received > largestAnswer) {
            throw ServiceError("Ответ сервера слишком велик (больше " +
                               std::to_string(largestAnswer) + " байт)");
        }
        reader.feed(piece);
        // Nothing after the fault of a malformed answer can be read: the values closed
        // before it are all there is.
        return reader.malformed().empty();
    });
    // Flushes the reader; only after this are require() and value() answered.
    reader.finish();

    PollOutcome outcome;
    // require throws MissingElementError when the result is absent, which ends as Failed. Any
    // result text other than "false" takes the archive path.
    if (reader.require(kResultPath) == "false") {
        outcome.kind = PollOutcome::Kind::NotReady;
        outcome.comment = ServiceText(reader.require(kCommentPath));
        outcome.resultCode =
            ServiceText(std::string(Trim(reader.value(kResultCodePath).value_or(""))));
        outcome.refusedForGood = IsFinalResultCode(outcome.resultCode);
        return outcome;
    }
    // The archive element never closed, either because it is missing or because the answer broke
    // off inside it, so require is used only to throw the right error.
    if (!reader.streamComplete()) {
        reader.require(kArchivePath);  // throws, naming the element and any fault
    }
    // No piece arrived, but the archive is still created so that the commit's ZIP check runs on an
    // empty file rather than being skipped.
    if (!archive) {
        archive.emplace(folder, limits);  // an empty element: checked as an archive below
    }
    outcome.kind = PollOutcome::Kind::ArchiveSaved;
    const std::string name =
        ArchiveFileName(settings, request.dumpDateKnown, outcome.namedAfterNow);
    outcome.archivePath = folder + name;
    outcome.previousArchive = PreviousArchive(folder);
    // With REQDATA "1" no marker is read, so ChangeNote stays empty. The marker comes from the
    // previous archive, read before the new one is committed.
    if (settings.get(keys::ReqData) != "1" && !outcome.previousArchive.empty()) {
        outcome.previousMarker = ReadDumpUpdateTime(outcome.previousArchive);
    }
    const bool strict = settings.get(keys::DumpStrict) == "1";
    // commit runs the callback on the written file before giving it its name; a throw inside
    // leaves no archive. The returned path replaces the planned one.
    outcome.archivePath = archive->commit(outcome.archivePath, [&](const std::string& path) {
        CheckZipFile(path);
        if (strict) {
            outcome.signature = VerifyRegistryArchive(path, RegistrySignatureTrust(settings));
            if (!outcome.signature->verified) {
                throw ServiceError(SignatureVerdictLine(*outcome.signature) +
                                   "; архив не сохранен (DUMP_STRICT=1)");
            }
        }
    });
    return outcome;
}

// Only a ServiceError carries an OS error number; every other failure logs 0 there.
void LogPollFailure(const std::string& code, const std::exception& failure) {
    int systemError = 0;
    if (const auto* service = dynamic_cast<const ServiceError*>(&failure)) {
        systemError = service->systemError();
    }
    WriteWorkLog("Ошибка при запросе результата по коду " + code +
                 " по причине:" + std::to_string(systemError) + " " + FailureText(failure));
}

}  // namespace

// Example: with REQDATA "1", a LASTDATE of " 1700000000 " is trimmed and parsed, and the name
// comes from that Unix time in local time. If LASTDATE does not parse, or dumpDateKnown is false,
// the present time is used and namedAfterNow is set.
std::string ArchiveFileName(const SettingsStore& settings, bool dumpDateKnown,
                            bool& namedAfterNow) {
    namedAfterNow = false;
    LocalTime moment = Now();
    if (settings.get(keys::ReqData) == "1") {
        const auto lastDate = ParseInteger(Trim(settings.get(keys::LastDate)));
        if (dumpDateKnown && lastDate) {
            moment = UnixTimeToLocal(*lastDate);
        } else {
            namedAfterNow = true;
        }
    }
    return "R_" + FormatCompactTime(moment) + ".zip";
}

// Examples: "-3" is final, "-10" is not, "0" is not, and "" or "abc" are not, because ParseInteger
// yields nothing.
bool IsFinalResultCode(std::string_view resultCode) {
    const auto code = ParseInteger(Trim(resultCode));
    return code && *code < 0 && *code != kTryAgainLater;
}

// Every exception, including a missing folder setting, is caught here, so a poll is always one of
// the three outcomes. An ArchiveSaved outcome is not logged here; ForwardArchive does that.
PollOutcome PollForResult(ExchangeContext& context, const PollRequest& request) {
    const std::string code = context.settings.get(keys::LastCode);
    try {
        PollOutcome outcome = ReceiveArchive(context, request, code);
        if (outcome.kind == PollOutcome::Kind::NotReady) {
            WriteWorkLog("Реестр не получен по причине: " + outcome.comment);
            if (outcome.refusedForGood) {
                WriteWorkLog("Сервис не выдаст реестр по коду " + code + " (код ответа " +
                             outcome.resultCode + "), запрос результата прекращен");
            }
        }
        return outcome;
    } catch (const std::exception& e) {
        LogPollFailure(code, e);
        PollOutcome failed;
        failed.kind = PollOutcome::Kind::Failed;
        failed.message = FailureText(e);
        return failed;
    }
}

// Reads the new archive's updateTime on each call and compares it with the marker taken from the
// previous archive.
std::string ChangeNote(const PollOutcome& saved) {
    if (saved.previousMarker.empty()) {
        return {};
    }
    return ReadDumpUpdateTime(saved.archivePath) != saved.previousMarker
               ? ". Со времени последней загрузки реестр изменился."
               : ". Со времени последней загрузки реестр НЕ изменился.";
}

// What changed since the folder's previous archive, its line logged at once; nullopt
// without a previous archive or when the two cannot be compared.
std::optional<RegistryChanges> ChangesSincePrevious(const PollOutcome& saved) {
    if (saved.previousArchive.empty()) {
        return std::nullopt;
    }
    try {
        // value() throws std::bad_optional_access when the comparison yields nothing; the catch
        // below logs that as undetermined.
        const RegistryChanges changes =
            CompareRegistryArchives(saved.previousArchive, saved.archivePath).value();
        WriteWorkLog(RegistryChangesLine(changes));
        return changes;
    } catch (const std::exception& e) {
        WriteWorkLog("Изменения реестра не определены: " + FailureText(e));
        return std::nullopt;
    }
}

// The change note is computed once and reused in both the log line and the success report.
std::optional<RegistryChanges> ForwardArchive(ExchangeContext& context, const PollOutcome& saved) {
    const SettingsStore& settings = context.settings;
    const std::string& path = saved.archivePath;
    const std::string unknownDate =
        saved.namedAfterNow ? " (дата выгрузки неизвестна, файл назван по текущему времени)" : "";
    const std::string changeNote = ChangeNote(saved);
    WriteWorkLog("Реестр получен и сохранен в файле " + path + changeNote + unknownDate);
    const std::optional<RegistryChanges> changes = ChangesSincePrevious(saved);

    const std::string archiveRecipients = settings.get(keys::MailRstr);
    if (!archiveRecipients.empty()) {
        // SendNotice returns an error text that LogMailOutcome records; the archive itself is the
        // attachment.
        const std::string error = SendNotice(settings, archiveRecipients, "Реестр Роскомнадзора",
                                             "Реестр Роскомнадзора " + path, {path});
        LogMailOutcome(archiveRecipients, "сообщение с реестром " + path, ": ", error);
    }

    if (!settings.get(keys::FtpServer).empty()) {
        bool uploaded = false;
        std::string reason;
        // An exception becomes the logged reason. A plain false return logs an empty reason.
        try {
            uploaded = UploadFileByFtp(settings, path);
        } catch (const std::exception& e) {
            reason = FailureText(e);
        }
        if (uploaded) {
            WriteWorkLog("По параметрам FTP был успешно отправлен реестр " + path);
        } else {
            WriteWorkLog("По параметрам FTP НЕ был успешно отправлен реестр " + path);
            WriteWorkLog("Причина: " + reason);
        }
    }

    // Any ALIVE value other than "0", including an empty one, sends the report.
    if (settings.get(keys::Alive) != "0") {
        SendReport(settings, "Результат успешно получен и сохранен",
                   "Результат получен, сохранен в файле " + path + changeNote +
                       (changes ? "\n" + RegistryChangesLine(*changes) : ""),
                   "сообщение об успешном результате", ": ");
    }
    return changes;
}

void ReportArchiveNotReceived(ExchangeContext& context, const std::string& comment) {
    if (ErrorMailsWanted(context.settings)) {
        SendReport(context.settings, "Реестр не получен",
                   "Реестр не получен по причине: " + comment, "сообщение о неполучении реестра",
                   ": ");
    }
}

void ReportPollFailure(ExchangeContext& context, const std::string& reason) {
    if (ErrorMailsWanted(context.settings)) {
        std::string body = "Ошибка при запросе результата " + NoticeTime();
        // The reason line is added only when there is a reason.
        if (!reason.empty()) {
            body += "\nПричина: " + reason;
        }
        SendReport(context.settings, "Ошибка при запросе результата", body, "сообщение об ошибке",
                   " по причине: ");
    }
}

}  // namespace vardex
