/*
 * Tests BuildRequestDocument, which renders an operator identity and a local moment as the request
 * XML in Windows-1251 bytes. Its third argument forces an email line even when the address is
 * empty.
 */
#include "exchange/request_document.h"

#include "common/cp1251.h"
#include "common/date_time.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// INN and OGRN are fixed; only the name and address vary between tests.
OperatorIdentity MakeIdentity(std::string name, std::string email) {
    OperatorIdentity identity;
    identity.operatorName = std::move(name);
    identity.operatorInn = "7712345678";
    identity.operatorOgrn = "1027700132195";
    identity.operatorEmail = std::move(email);
    return identity;
}

TEST(RequestDocument, IsWindows1251LinesWithCrLfAndNoBreakAtTheEnd) {
    const std::string document = BuildRequestDocument(
        MakeIdentity("ООО Ромашка", "noc@romashka.ru"), MakeLocal(2027, 1, 5, 7, 8, 9), false);
    // The layout is byte-exact: blanks lead the <request> and <requestTime> lines, and CR LF ends
    // every line but the last.
    EXPECT_EQ(document, Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                     " <request>\r\n"
                                     " <requestTime>2027-01-05T07:08:09</requestTime>\r\n"
                                     "<operatorName>ООО Ромашка</operatorName>\r\n"
                                     "<inn>7712345678</inn>\r\n"
                                     "<ogrn>1027700132195</ogrn>\r\n"
                                     "<email>noc@romashka.ru</email>\r\n"
                                     "</request>"));
}

TEST(RequestDocument, EmailLineOnlyWhenThereIsOneUnlessAlwaysAsked) {
    const OperatorIdentity identity = MakeIdentity("ИП Иванов", "");
    const LocalTime moment = MakeLocal(2027, 12, 31, 23, 59, 58);
    EXPECT_EQ(BuildRequestDocument(identity, moment, false).find("<email>"), std::string::npos);
    // When forced, the empty address becomes an empty element just before the closing tag.
    EXPECT_NE(
        BuildRequestDocument(identity, moment, true).find("\r\n<email></email>\r\n</request>"),
        std::string::npos);
    // The request time is the local moment to the second, with no offset.
    EXPECT_NE(BuildRequestDocument(identity, moment, false)
                  .find("<requestTime>2027-12-31T23:59:58</requestTime>"),
              std::string::npos);
}

// Unescaped, these characters made the document malformed and every request of the
// operator was rejected.
TEST(RequestDocument, MarkupCharactersOfValuesBecomeEntities) {
    const std::string document = Cp1251ToUtf8(BuildRequestDocument(
        MakeIdentity("ООО \"A&B <Связь>\"", "a&b@x.ru"), MakeLocal(2027, 1, 1), false));
    // &, < and > become entities in the name and the email, while double quotes stay as they are.
    EXPECT_NE(document.find("<operatorName>ООО \"A&amp;B &lt;Связь&gt;\"</operatorName>"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("<email>a&amp;b@x.ru</email>"), std::string::npos);
}

}  // namespace
}  // namespace vardex
