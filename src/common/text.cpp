/*
 * Provides the UTF-8-aware text helpers that log, mail and message-box code relies on: trimming,
 * ASCII case folding, strict integer parsing, splitting, counting, cutting and word-wrapping.
 * Character counts treat every byte that is not a continuation byte as the start of a character,
 * and WrapText, Utf8Prefix and Shortened all build on that count. WrapText uses the anonymous line
 * splitter and trimmer, then Split and Utf8Length, to lay words out per line. Utf8WellFormedLength
 * checks a single sequence against the UTF-8 rules and is the only helper that rejects malformed
 * bytes.
 */
#include "common/text.h"

#include <cctype>
#include <charconv>

namespace vardex {
namespace {

// A UTF-8 continuation byte has the pattern 10xxxxxx, so masking the top two bits and comparing
// with 0x80 tests for it.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Ends a line at CR LF or at a lone LF and drops the break, while a lone CR stays inside the line.
// The piece after the last break is always pushed, so "a\nb" gives two lines and "a\n" gives "a"
// and an empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            // Skips the LF of the pair so that it does not end a second, empty line.
            ++i;
        } else if (text[i] == '\n') {
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(text[i]);
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

// Unlike Trim, only blanks, CR and LF are removed; a tab at either end is kept.
std::string_view TrimBlanksAndBreaks(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string WrapText(std::string_view text, size_t width) {
    // Trimming first keeps leading or trailing breaks from making empty first or last lines; an
    // all-blank text wraps to the empty string.
    text = TrimBlanksAndBreaks(text);
    if (text.empty()) {
        return {};
    }
    std::vector<std::string> output;
    for (const std::string& line : SplitLines(text)) {
        std::string current;
        bool started = false;
        // Split keeps empty pieces, so a run of blanks gives empty words, and these are joined
        // back blank by blank while the line fits.
        for (const std::string& word : Split(line, ' ')) {
            if (!started) {
                current = word;
                started = true;
            } else if (Utf8Length(current) + 1 + Utf8Length(word) > width) {
                output.push_back(std::move(current));
                current = word;
            } else {
                current += ' ';
                current += word;
            }
        }
        // Every input line yields at least one output line, so an empty line inside the text stays
        // an empty line.
        output.push_back(std::move(current));
    }
    std::string result;
    for (size_t i = 0; i < output.size(); ++i) {
        if (i > 0) {
            result += "\r\n";
        }
        result += output[i];
    }
    return result;
}

std::string_view Trim(std::string_view text) {
    // std::isspace also trims tabs, vertical tabs and form feeds; the cast to unsigned char keeps
    // bytes above 0x7F from reaching it as negative values.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Texts of different byte lengths never match; otherwise the bytes are compared pairwise after
    // std::tolower.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The length test comes first, so substr never shortens the prefix; an empty prefix or suffix
    // always matches.
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::optional<long long> ParseInteger(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so one plus is stripped here. "+-5" is
    // refused rather than read as negative, and "+" alone leaves an empty text that fails below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" is refused. A value beyond long long is refused
    // too, because from_chars then reports result_out_of_range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> ParseInteger(std::string_view text, long long min, long long max) {
    const auto value = ParseInteger(text);
    // Both bounds are inclusive: with min 1 and max 3, "3" passes and "4" gives nullopt.
    if (!value || *value < min || *value > max) {
        return std::nullopt;
    }
    return value;
}

// Example: "a,,b" gives "a", "" and "b". An empty text gives one empty piece, and a trailing
// separator gives an empty last piece.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
        // Every byte that is not a continuation byte counts, so a stray malformed byte counts as
        // one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string_view Utf8Prefix(std::string_view text, size_t count) {
    if (text.size() <= count) {
        return text;  // a character takes at least one byte
    }
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // Returns at the lead byte of the character after the first count characters. Example:
        // "aéb" is bytes 61 C3 A9 62; with count 2, the lead byte at index 3 ends the prefix,
        // giving "aé" in 3 bytes.
        if (startsCharacter && characters++ == count) {
            return text.substr(0, i);
        }
    }
    // Reached when the text has more bytes than count but no more than count characters.
    return text;
}

std::string Shortened(std::string_view text, size_t count) {
    const std::string_view prefix = Utf8Prefix(text, count);
    // Equal sizes mean Utf8Prefix cut nothing, so the text comes back without the mark.
    if (prefix.size() == text.size()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(prefix.size() + kShortenedMark.size());
    out += prefix;
    out += kShortenedMark;
    return out;
}

size_t Utf8WellFormedLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrower for some leads
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Per UTF-8: after E0 the second byte must be A0 or more, since lower values would be
        // overlong; after ED it must be at most 9F, since higher values would be surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be 90 or more, since lower values would be overlong; after
        // F4 it must be at most 8F, which keeps the code point at or below U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test runs before any byte past the lead is read, so a cut-short sequence gives 0
    // without reading beyond the text.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    // Later bytes only need to be continuation bytes; the narrowed ranges apply to the second byte
    // alone.
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

std::string SingleLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // The cast makes bytes of 0x80 and above compare as large values, so multi-byte UTF-8
        // characters pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

}  // namespace vardex
