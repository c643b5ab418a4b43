/*
 * Builds the header pieces of a mail. Control characters become blanks first. Text that is not
 * short printable ASCII goes out as UTF-8 Base64 encoded words, and display names are quoted or
 * encoded. Addresses are checked against a narrow character set, and attachment names get both an
 * encoded-word form and an RFC 2231 percent-encoded form.
 */
#include "delivery/mail_headers.h"

#include "common/base64.h"
#include "common/date_time.h"
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace vardex {
namespace {

// With this 10-character start and the 2-character end, a full word of 45 bytes is 10 + 60 + 2 =
// 72 characters long.
constexpr std::string_view kWordStart = "=?UTF-8?B?";
constexpr std::string_view kWordEnd = "?=";
// 75 characters per encoded word leave 63 for Base64, which is 45 bytes of text.
constexpr size_t kBytesPerWord = 45;

bool IsPrintableAscii(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// Length of the UTF-8 sequence that a lead byte opens. A continuation byte (0x80 to 0xbf) counts
// as 1, like ASCII, so a stray byte never stalls the walk.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xf0) {
        return 4;
    }
    if (lead >= 0xe0) {
        return 3;
    }
    if (lead >= 0xc0) {
        return 2;
    }
    return 1;
}

// Words are folded onto continuation lines in a header; inside a quoted parameter they
// are kept on one line, separated by blanks.
std::string EncodedWords(std::string_view utf8, std::string_view separator = "\r\n ") {
    std::string result;
    size_t begin = 0;
    while (begin < utf8.size()) {
        size_t end = begin;
        // Adds whole sequences while the word stays within 45 bytes. A text of two-byte Cyrillic
        // letters fits 22 letters (44 bytes) in a word, since a 23rd would make 46. min clips a
        // sequence cut short at the end of the text.
        while (end < utf8.size()) {
            const size_t next = end + Utf8SequenceLength(static_cast<unsigned char>(utf8[end]));
            if (next - begin > kBytesPerWord) {
                break;
            }
            end = std::min(next, utf8.size());
        }
        if (end == begin) {  // a malformed sequence longer than a word; cut it anyway
            end = std::min(begin + kBytesPerWord, utf8.size());
        }
        if (!result.empty()) {
            result += separator;
        }
        result += kWordStart;
        result += Base64Encode(utf8.substr(begin, end - begin));
        result += kWordEnd;
        begin = end;
    }
    return result;
}

bool NeedsEncoding(std::string_view text) {
    // "=?" is encoded too, so a decoder never takes plain text for an encoded word. A text over 60
    // bytes is encoded so that it is split into folded words instead of staying one long line.
    return !IsPrintableAscii(text) || text.find("=?") != std::string_view::npos || text.size() > 60;
}

std::string PercentEncoded(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : bytes) {
        // Letters, digits, ".", "-" and "_" stay; every other byte becomes %XX in upper-case hex.
        // A blank becomes %20, and the two UTF-8 bytes of "й" become %D0%B9.
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

}  // namespace

std::string WithoutControlCharacters(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return result;
}

std::string EncodeHeaderText(std::string_view utf8) {
    const std::string clean = WithoutControlCharacters(utf8);
    return NeedsEncoding(clean) ? EncodedWords(clean) : clean;
}

std::string FormatMailbox(std::string_view displayName, std::string_view address) {
    const std::string clean = WithoutControlCharacters(displayName);
    std::string name;
    // With no name left after cleaning, only the address in angle brackets is written; the address
    // itself is not checked here.
    if (clean.empty()) {
        return "<" + std::string(address) + ">";
    }
    if (NeedsEncoding(clean)) {
        name = EncodedWords(clean);
    } else {
        name = "\"";
        for (char c : clean) {
            if (c == '"' || c == '\\') {
                name += '\\';
            }
            name += c;
        }
        name += "\"";
    }
    return name + " <" + std::string(address) + ">";
}

std::string FormatMailDate(LocalTime moment) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateParts parts = SplitLocal(moment);
    // Local time minus UTC, in minutes: 180 gives "+0300", and -330 gives "-0530". The day table
    // assumes WeekdayNumber counts Monday as 1.
    const auto offset = std::chrono::duration_cast<std::chrono::minutes>(
        moment.time_since_epoch() - ToSystem(moment).time_since_epoch());
    const long minutes = long(offset.count());
    const long absolute = minutes < 0 ? -minutes : minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[WeekdayNumber(moment) - 1], parts.day, kMonths[parts.month - 1], parts.year,
                  parts.hour, parts.minute, parts.second, minutes < 0 ? '-' : '+', absolute / 60,
                  absolute % 60);
    return text;
}

bool IsAcceptableAddress(std::string_view address) {
    const size_t at = address.find('@');
    // Exactly one "@", neither first nor last: "a@b" passes, while "@b", "a@" and "a@b@c" fail.
    // After that, blanks, control bytes, non-ASCII and the specials that would break a header or
    // an SMTP command are refused, so "<a@b>" fails too.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (char c : address) {
        if (c <= 0x20 || c > 0x7e ||
            std::string_view("<>()[],;:\"\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitRecipients(std::string_view list) {
    std::vector<std::string> recipients;
    // " a@b ; ;c@d" gives "a@b" and "c@d"; duplicates are kept.
    for (const std::string& piece : Split(list, ';')) {
        const std::string_view address = Trim(piece);
        if (!address.empty()) {
            recipients.emplace_back(address);
        }
    }
    return recipients;
}

std::string AttachmentHeaders(std::string_view fileName) {
    const std::string clean = WithoutControlCharacters(fileName);
    // A name is plain only when it can sit in a quoted string as it is and is at most 60 bytes.
    // Otherwise the quoted form holds encoded words on one line, and filename* adds the
    // percent-encoded UTF-8. The type follows a case-insensitive ".zip" ending.
    const bool plain = IsPrintableAscii(clean) &&
                       clean.find_first_of("\"\\") == std::string::npos && clean.size() <= 60;
    const std::string quoted = "\"" + (plain ? clean : EncodedWords(clean, " ")) + "\"";
    const std::string type =
        EndsWithIgnoreCase(clean, ".zip") ? "application/zip" : "application/octet-stream";
    std::string headers = "Content-Type: " + type + ";\r\n name=" + quoted + "\r\n";
    headers += "Content-Transfer-Encoding: base64\r\n";
    headers += "Content-Disposition: attachment;\r\n filename=" + quoted;
    if (!plain) {
        headers += ";\r\n filename*=UTF-8''" + PercentEncoded(clean);
    }
    headers += "\r\n";
    return headers;
}

}  // namespace vardex
