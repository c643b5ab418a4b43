/*
 * Asks the service for the moment of its latest unloading and compares it with the stored one.
 * QueryLastDumpDate checks the signing certificate, posts the envelope, takes the date out of the
 * answer and turns it into seconds. Any failure on that path ends in a log line, an optional mail
 * and a result of 0, which IsNewerDump counts as newer, so a cycle still goes ahead.
 */
#include "exchange/dump_date_query.h"

#include "common/text.h"
#include "exchange/exchange_notice.h"
#include "exchange/soap_envelope.h"
#include "exchange/soap_response.h"
#include "log/work_log.h"

namespace vardex {
namespace {

constexpr const char* kDatePath = "SOAP-ENV:Body/ns1:getLastDumpDateResponse/lastDumpDate";

// The service sends milliseconds; keeping the first ten characters drops the last three digits, so
// "1700000000123" gives 1700000000. Text that is not a number throws, and QueryLastDumpDate turns
// that into 0.
std::uint32_t DumpDateOf(const std::string& text) {
    const auto number = ParseInteger(std::string_view(text).substr(0, 10));
    if (!number) {
        throw std::runtime_error("Неверная дата выгрузки в ответе сервера: \"" + ServiceText(text) +
                                 "\"");
    }
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(*number));
}

}  // namespace

std::uint32_t QueryLastDumpDate(ExchangeContext& context) {
    const std::string envelope = GetLastDumpDateEnvelope();
    try {
        CheckCertValidity(context.identity.signingCertInfo);
        const std::string answer = context.http.PostEnvelope("http", envelope);
        WriteWorkLog("Запрос даты отправлен");
        return DumpDateOf(ResponseValue(answer, kDatePath));
    } catch (const std::exception& e) {
        const std::string message = FailureText(e);
        WriteWorkLog("Ошибка при запросе даты с сервера Роскомнадзора:" + message);
        if (ErrorMailsWanted(context.settings)) {
            SendReport(context.settings, "Ошибка при запросе даты",
                       "Ошибка при запросе даты " + NoticeTime() + ". " + message,
                       "сообщение об ошибке", " по причине: ");
        }
        return 0;
    }
}

bool IsNewerDump(std::uint32_t cycleDumpDate, const std::string& lastDate) {
    if (lastDate.empty() || cycleDumpDate == 0) {
        return true;
    }
    const auto last = ParseInteger(Trim(lastDate));
    // A LASTDATE that does not parse counts as older, so a damaged setting does not hold back a
    // download.
    return !last || static_cast<long long>(cycleDumpDate) > *last;
}

}  // namespace vardex
