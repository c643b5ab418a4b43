/*
 * Checks the helpers that build mail header text. Non-ASCII text must become UTF-8 base64 encoded
 * words that fit the length limit and never split a character, and control characters must become
 * blanks. It also covers quoted display names, dates with the local zone offset, single-address
 * checks, semicolon-separated recipient lists and attachment headers. Local base64, encoded-word
 * and UTF-8 helpers decode and inspect the output.
 */
#include "delivery/mail_headers.h"

#include "common/date_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ctime>

namespace vardex {
namespace {

// EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' removes one byte: "YQ=="
// yields 3 bytes, minus 2 gives 1.
std::string Base64Decode(const std::string& text) {
    std::string bytes(text.size(), '\0');
    int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --length;
    }
    bytes.resize(size_t(length));
    return bytes;
}

// Decodes the "=?UTF-8?B?...?=" words of a header value, checking the form of each.
std::string DecodeWords(const std::string& value) {
    std::string decoded;
    size_t at = 0;
    while (at < value.size()) {
        const size_t begin = value.find("=?UTF-8?B?", at);
        if (begin == std::string::npos) {
            ADD_FAILURE() << "not an encoded word at " << at << " in " << value;
            break;
        }
        // 10 is the length of the "=?UTF-8?B?" prefix.
        const size_t end = value.find("?=", begin + 10);
        // The word spans from its prefix through the closing "?=".
        const std::string word = value.substr(begin, end + 2 - begin);
        // 75 characters is the encoded-word limit from RFC 2047.
        EXPECT_LE(word.size(), 75u) << word;
        // Removing 10 prefix and 2 suffix characters leaves the base64 payload.
        decoded += Base64Decode(word.substr(10, word.size() - 12));
        at = end + 2;
        // Only a folding CRLF plus space is skipped between words; anything else is left for the
        // next search.
        if (value.compare(at, 3, "\r\n ") == 0) {
            at += 3;
        }
    }
    return decoded;
}

// Checks only each lead byte's sequence length and that continuation bytes follow; overlong forms
// and code-point ranges are not checked.
bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // A byte of 0x80 or above but below 0xe0, including a stray continuation byte, is taken as
        // the lead of a 2-byte sequence.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(MailHeadersTest, PlainAsciiStaysReadable) {
    EXPECT_EQ(EncodeHeaderText("Registry received"), "Registry received");
    // Display names are quoted and inner quotes backslash-escaped; an empty name leaves only the
    // angle-bracket address.
    EXPECT_EQ(FormatMailbox("Vardex \"robot\"", "r@x.ru"), "\"Vardex \\\"robot\\\"\" <r@x.ru>");
    EXPECT_EQ(FormatMailbox("", "r@x.ru"), "<r@x.ru>");
}

TEST(MailHeadersTest, RussianTextBecomesEncodedWordsThatNeverSplitACharacter) {
    const std::string texts[] = {
        "Ошибка при запросе даты",
        "Внимание! Истекает срок действия Вашего сертификата! Осталось 5 дней, продлите его "
        "заранее 😀 ёЁ",
        "ascii =?UTF-8?B?abc?= trap",
    };
    // The third text is plain ASCII containing an encoded-word pattern; DecodeWords would decode
    // that pattern if left as is, so the round trip only holds when it is encoded too.
    for (const std::string& text : texts) {
        const std::string encoded = EncodeHeaderText(text);
        EXPECT_EQ(DecodeWords(encoded), text);
        size_t at = 0;
        while ((at = encoded.find("=?UTF-8?B?", at)) != std::string::npos) {
            const size_t end = encoded.find("?=", at + 10);
            // Each word's payload must decode to whole UTF-8 characters, so no character is split
            // across two words.
            EXPECT_TRUE(ValidUtf8(Base64Decode(encoded.substr(at + 10, end - at - 10))));
            at = end;
        }
        // Output is limited to printable ASCII plus the CR and LF of folding.
        for (char c : encoded) {
            EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << encoded;
        }
    }
}

TEST(MailHeadersTest, ControlCharactersTurnIntoBlanks) {
    // CR, LF and tab each become one space, so CRLF yields two and no new header line such as Bcc
    // can begin.
    EXPECT_EQ(EncodeHeaderText("a\r\nBcc: x@y\t1"), "a  Bcc: x@y 1");
    EXPECT_EQ(DecodeWords(EncodeHeaderText("Сбой\r\nBcc: x@y")), "Сбой  Bcc: x@y");
    const std::string mailbox = FormatMailbox("Имя\nTo: x@y", "r@x.ru");
    // Only the display name before " <" is encoded; its single LF becomes one blank.
    EXPECT_EQ(DecodeWords(mailbox.substr(0, mailbox.rfind(" <"))), "Имя To: x@y");
}

// POSIX TZ offsets count west as positive, so MSK-3 yields +0300 and 3:30 yields -0330.
TEST(MailHeadersTest, DateCarriesTheLocalOffset) {
    const std::pair<const char*, const char*> cases[] = {
        {"MSK-3", "Sat, 12 Dec 2026 21:05:09 +0300"},
        {"<-0330>3:30", "Sat, 12 Dec 2026 21:05:09 -0330"},
        {"UTC0", "Sat, 12 Dec 2026 21:05:09 +0000"},
    };
    for (const auto& [zone, expected] : cases) {
        test::ScopedEnv tz("TZ", zone);
        ::tzset();
        EXPECT_EQ(FormatMailDate(MakeLocal(2026, 12, 12, 21, 5, 9)), expected) << zone;
    }
    ::tzset();
}

TEST(MailHeadersTest, AddressesAndRecipientLists) {
    EXPECT_TRUE(IsAcceptableAddress("noc@operator.ru"));
    EXPECT_TRUE(IsAcceptableAddress("first.last+tag@sub.operator.ru"));
    // Whitespace, angle brackets, CRLF, commas, non-ASCII local parts and any missing, extra or
    // misplaced '@' are all rejected.
    for (const char* bad :
         {"", "noc", "@operator.ru", "noc@", "a b@x.ru", "<a@x.ru>", "a@x.ru\r\nRCPT TO:<b@y.ru>",
          "a@x.ru,b@y.ru", "почта@x.ru", "a@b@c", "@@x.ru", "a@@x.ru", "a@x.ru@"}) {
        EXPECT_FALSE(IsAcceptableAddress(bad)) << bad;
    }
    // Splitting on ';' trims blanks and drops empty entries, so " ; " gives an empty list.
    EXPECT_EQ(SplitRecipients("a@x.ru;b@y.ru"), (std::vector<std::string>{"a@x.ru", "b@y.ru"}));
    EXPECT_EQ(SplitRecipients(" a@x.ru ;  b@y.ru ;"),
              (std::vector<std::string>{"a@x.ru", "b@y.ru"}));
    EXPECT_EQ(SplitRecipients(" ; "), std::vector<std::string>{});
}

TEST(MailHeadersTest, AttachmentNames) {
    // ASCII names appear quoted in both name and filename parameters, each folded onto a
    // continuation line.
    EXPECT_EQ(AttachmentHeaders("R_20240101120000.zip"),
              "Content-Type: application/zip;\r\n name=\"R_20240101120000.zip\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment;\r\n filename=\"R_20240101120000.zip\"\r\n");
    const std::string russian = AttachmentHeaders("Запрос 1.xml");
    // Non-ASCII names get the RFC 2231 filename* form with UTF-8 bytes percent-encoded, including
    // the space as %20.
    EXPECT_NE(russian.find("filename*=UTF-8''%D0%97%D0%B0%D0%BF%D1%80%D0%BE%D1%81%201.xml\r\n"),
              std::string::npos)
        << russian;
    // A quote character is percent-encoded as %22 in the filename* form.
    EXPECT_NE(AttachmentHeaders("a\"b.txt").find("filename*=UTF-8''a%22b.txt"), std::string::npos);
}

}  // namespace
}  // namespace vardex
