/*
 * Tests QueryLastDumpDate against the fake registry service. The answer's leading digits become a
 * 32-bit count of seconds. Every kind of failure yields zero and one log line, plus one mail to
 * the configured address while error mails are on. Each case restarts the service, so its record
 * starts again at request 1. The last test covers IsNewerDump, which decides from the last
 * requested date whether a dump should be fetched.
 */
#include "exchange/dump_date_query.h"

#include "common/text.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"

namespace vardex {
namespace {

using test::ExchangeTest;
using test::TestCerts;

class DumpDateQuery : public ExchangeTest {};

TEST_F(DumpDateQuery, TakesTheSecondsFromTheFirstTenDigits) {
    // In the last row the first ten digits, 4294967297, are 2^32 + 1, so the kept low 32 bits give
    // 1; "42" shows a shorter answer is taken whole.
    const struct {
        std::string answer;
        std::uint32_t expected;
    } cases[] = {
        {"1765432100123", 1765432100u},  // milliseconds, as the service sends them
        {"1765432100", 1765432100u},
        {"42", 42u},
        {"4294967297000", 1u},  // beyond 32 bits only the low bits are kept
    };
    for (const auto& c : cases) {
        startService({"--dump-date", c.answer});
        EXPECT_EQ(QueryLastDumpDate(context), c.expected) << c.answer;
        EXPECT_EQ(service->piece(1, "operation"), "getLastDumpDate");
        EXPECT_EQ(service->piece(1, "ok"), "1") << service->piece(1, "error");
    }
    // An answer that breaks off after the date still gives it.
    startService({"--dump-date", "1765432100123", "--fail", "getLastDumpDate:malformed"});
    EXPECT_EQ(QueryLastDumpDate(context), 1765432100u);
    // Each query logs its sending once, the broken-off one included.
    EXPECT_EQ(loggedStartingWith("Запрос даты отправлен").size(), std::size(cases) + 1);
    EXPECT_EQ(mailCount(), 0);
}

TEST_F(DumpDateQuery, EveryFailureIsLoggedAndMailedAndGivesZero) {
    const std::vector<std::vector<std::string>> failures = {
        {"--dump-date", "abc"},
        {"--dump-date", "17654321xx"},
        // A text of the service goes into the log and the mail cut short.
        {"--dump-date", "x" + std::string(100'000, '9')},
        {"--prefix", "soap"},
        {"--fail", "getLastDumpDate:fault500"},
        {"--fail", "getLastDumpDate:reset"},
    };
    // Each failure adds one error line and one mail, so this counter is the expected count of
    // both.
    int mails = 0;
    for (const auto& args : failures) {
        startService(args);
        EXPECT_EQ(QueryLastDumpDate(context), 0u) << args[1];
        const auto lines = loggedStartingWith("Ошибка при запросе даты с сервера Роскомнадзора:");
        ASSERT_EQ(lines.size(), size_t(++mails)) << args[1];
        // The log prefix ends at the line's first colon, so what follows is the message alone.
        const std::string message = lines.back().substr(lines.back().find(':') + 1);
        EXPECT_FALSE(message.empty());
        EXPECT_NE(message.front(), ' ') << "no blank after the colon";
        // The 100 000-character answer is cut so the logged message stays under 2100 characters as
        // Utf8Length counts them.
        EXPECT_LT(Utf8Length(message), 2100u);

        ASSERT_TRUE(smtp.hasMessage(mails)) << args[1];
        EXPECT_EQ(smtp.piece(mails, "subject"), "Ошибка при запросе даты");
        EXPECT_EQ(smtp.piece(mails, "envelope_to"), "noc@operator.ru");
        // The body gives the subject, the fixed clock's moment in dotted form, and the very
        // message that was logged.
        EXPECT_EQ(smtp.piece(mails, "body"),
                  "Ошибка при запросе даты 2027.01.15 12:00:00. " + message);
    }
    // One "mail sent" line per failure.
    EXPECT_EQ(loggedStartingWith("На email noc@operator.ru отправлено сообщение об ошибке").size(),
              failures.size());
}

TEST_F(DumpDateQuery, MailsNothingWhenErrorMailsAreOffAndLogsAFailedMail) {
    startService({"--dump-date", "abc"});
    settings.set(keys::MailErr, "0");
    EXPECT_EQ(QueryLastDumpDate(context), 0u);
    EXPECT_EQ(mailCount(), 0);
    EXPECT_TRUE(loggedStartingWith("На email").empty());

    settings.set(keys::MailErr, "1");
    // A mail that cannot be delivered is logged with its reason instead.
    settings.set(keys::SmtpPort, "1");  // nobody listens there
    EXPECT_EQ(QueryLastDumpDate(context), 0u);
    EXPECT_EQ(loggedStartingWith(
                  "На email noc@operator.ru НЕ отправлено сообщение об ошибке по причине: ")
                  .size(),
              1u);
}

TEST_F(DumpDateQuery, AnExpiredCertificateFailsBeforeAnythingIsPosted) {
    useCertificate(TestCerts().expired);
    startService();
    EXPECT_EQ(QueryLastDumpDate(context), 0u);
    // The expiry is found before any request reaches the service.
    EXPECT_EQ(service->requestCount(), 0);
    EXPECT_TRUE(
        logged("Ошибка при запросе даты с сервера Роскомнадзора:Истек срок действия "
               "сертификата !"));
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "body"),
              "Ошибка при запросе даты 2027.01.15 12:00:00. Истек срок действия сертификата !");
}

// Per the rows: an empty or unreadable last date, or a zero date, always fetches; otherwise only a
// strictly larger date does, compared as unsigned so values past 2^31 still order.
TEST(IsNewerDump, ComparesWithTheLastRequestedDate) {
    const struct {
        std::uint32_t date;
        std::string lastDate;
        bool newer;
    } cases[] = {
        {1765432100u, "", true},
        {0u, "1765432100", true},            // no date obtained: fetch anyway
        {1765432100u, "1765432100", false},  // equal is unchanged
        {1765432101u, "1765432100", true},
        {1765432099u, "1765432100", false},
        {3000000000u, "2999999999", true},  // beyond 2038, as an unsigned number
        {1765432100u, "garbage", true},     // a hand-edited LASTDATE does not stop the fetch
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewerDump(c.date, c.lastDate), c.newer) << c.date << " vs " << c.lastDate;
    }
}

}  // namespace
}  // namespace vardex
