/*
 * Checks how MailMessageStream turns a MailMessage into text that SMTP can carry. The message
 * built for the plain-text case must have an exact header section and a Base64 body in 7-bit CR LF
 * lines. Attachments must appear as Base64 parts of a multipart/mixed message, and the output must
 * be the same whatever buffer size read() is given. The fixture fixes the date, Message-ID and
 * boundary, so two streams of the same message can be compared byte for byte. An attachment that
 * cannot be read raises FileError.
 */
#include "delivery/mail_message.h"

#include "common/date_time.h"
#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vardex {
namespace {

class MailMessageTest : public ::testing::Test {
protected:
    // Every field except the attachments is fixed. Two streams built from the same list therefore
    // give identical text, and the buffer-size loop relies on that.
    MailMessage Message(std::vector<std::string> attachments = {}) {
        MailMessage message;
        message.fromName = "ПП \"ОВАК\"";
        message.fromAddress = "robot@operator.ru";
        message.recipients = {"a@x.ru", "b@y.ru"};
        message.subject = "Реестр Роскомнадзора";
        message.body = "Строка 1\nСтрока 2";
        message.attachments = std::move(attachments);
        // The date is in local time, so the Date header's offset depends on TZ. The header test
        // pins TZ for that reason.
        message.date = MakeLocal(2026, 12, 12, 21, 5, 9);
        message.messageId = "0123@operator.ru";
        message.boundary = "=_ABC";
        return message;
    }

    test::TempDir dir;
};

// What SMTP can carry without any extension: 7-bit bytes, CR LF line ends only, lines
// of at most 998 characters.
void ExpectSevenBitLines(const std::string& text) {
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        ASSERT_LT(c, 0x80) << "at " << i;
        if (c == '\r') {
            // For a CR that ends the text, text[i + 1] is the string's terminating null character,
            // so a trailing bare CR fails here.
            ASSERT_EQ(text[i + 1], '\n') << "bare CR at " << i;
        } else if (c == '\n') {
            ASSERT_EQ(text[i - 1], '\r') << "bare LF at " << i;
            // i - 1 is the CR, so this counts a line's characters without its CR LF.
            ASSERT_LE(i - 1 - lineStart, 998u);
            lineStart = i + 1;
        }
    }
    ASSERT_TRUE(text.ends_with("\r\n"));
}

TEST_F(MailMessageTest, HeaderSectionOfATextMessage) {
    // tzset() makes the C library re-read TZ. MakeLocal's 21:05:09 then prints with +0300.
    test::ScopedEnv tz("TZ", "MSK-3");
    ::tzset();
    MailMessageStream stream(Message());
    const std::string text = stream.readAll();
    ExpectSevenBitLines(text);
    // The +2 keeps the last header's CR LF and drops the empty line after it.
    const std::string headers = text.substr(0, text.find("\r\n\r\n") + 2);
    EXPECT_EQ(headers,
              "Date: Sat, 12 Dec 2026 21:05:09 +0300\r\n"
              "From: =?UTF-8?B?0J/QnyAi0J7QktCQ0Joi?= <robot@operator.ru>\r\n"
              "To: a@x.ru,\r\n b@y.ru\r\n"
              "Subject: =?UTF-8?B?0KDQtdC10YHRgtGAINCg0L7RgdC60L7QvNC90LDQtNC30L7RgNCw?=\r\n"
              "Message-ID: <0123@operator.ru>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: base64\r\n");
    // "Строка 1\r\nСтрока 2"
    EXPECT_TRUE(text.ends_with("\r\n\r\n0KHRgtGA0L7QutCwIDENCtCh0YLRgNC+0LrQsCAy\r\n")) << text;
}

TEST_F(MailMessageTest, AttachmentsAreStreamedInBase64LinesWhateverTheReadSize) {
    std::string bytes;
    // i * 31 % 251 yields NULs and bytes above 0x7F, so the body cannot pass as text. For example,
    // i = 9 gives 279 % 251 = 28.
    for (int i = 0; i < 20000; ++i) {
        bytes += char(i * 31 % 251);
    }
    const std::string big = dir.write("big.bin", bytes);
    const std::string empty = dir.write("empty.bin", "");

    MailMessageStream whole(Message({big, empty}));
    const std::string expected = whole.readAll();
    ExpectSevenBitLines(expected);
    EXPECT_NE(expected.find("Content-Type: multipart/mixed; boundary=\"=_ABC\"\r\n"),
              std::string::npos);
    EXPECT_TRUE(expected.ends_with("\r\n--=_ABC--\r\n"));

    // The Base64 of the file between its part headers and the next delimiter.
    const size_t partStart = expected.find("\r\n\r\n", expected.find("filename=\"big.bin\"")) + 4;
    std::string base64 =
        expected.substr(partStart, expected.find("--=_ABC", partStart) - partStart);
    std::erase(base64, '\r');
    std::erase(base64, '\n');
    // For 20000 bytes this is 20002 / 3 * 4 = 6667 * 4 = 26668 Base64 characters, once the line
    // breaks are removed.
    EXPECT_EQ(base64.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(base64.find('='), base64.size() - 1);  // 20000 = 3 * 6666 + 2: one "=" at the end

    // Sizes from a single byte up to several lines per call split Base64 lines and CR LF pairs at
    // different points.
    for (size_t bufferSize : {1u, 7u, 76u, 5000u}) {
        MailMessageStream stream(Message({big, empty}));
        std::string text;
        std::string buffer(bufferSize, '\0');
        // A read that returns 0 ends the stream.
        while (const size_t count = stream.read(buffer.data(), buffer.size())) {
            text.append(buffer, 0, count);
        }
        EXPECT_EQ(text, expected) << bufferSize;
    }
}

TEST_F(MailMessageTest, AnAttachmentThatCannotBeReadFails) {
    // A missing file fails already in the constructor. A folder fails only once the stream tries
    // to read it.
    EXPECT_THROW(MailMessageStream(Message({dir.file("missing.zip")})), FileError);
    MailMessageStream folder(Message({dir.path()}));
    EXPECT_THROW(folder.readAll(), FileError);
}

}  // namespace
}  // namespace vardex
