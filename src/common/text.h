#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Word-wraps a text for a message box: lines of at most `width` characters where the
// words allow it; a longer word stands alone on its line. Lines end in CR LF, and no
// line break follows the last one. Width is counted in characters, not bytes.
std::string WrapText(std::string_view text, size_t width);

std::string_view Trim(std::string_view text);

// ASCII-only case folding: the settings keys and protocol words are ASCII.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

// A decimal integer with an optional sign and nothing else; nullopt otherwise.
std::optional<long long> ParseInteger(std::string_view text);
// The same within min..max; a number outside is as unreadable as one that does not parse.
std::optional<long long> ParseInteger(std::string_view text, long long min, long long max);

// Splits at every occurrence of the separator; empty pieces are kept.
std::vector<std::string> Split(std::string_view text, char separator);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view text);
// The length of the well-formed UTF-8 sequence at the start of the text (no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when it is malformed or cut short.
size_t Utf8WellFormedLength(std::string_view text);
// The first `count` characters of a UTF-8 text (all of it when it is shorter).
std::string_view Utf8Prefix(std::string_view text, size_t count);

// Ends a text that was cut short, so that a reader of the log or a mail sees the cut.
inline constexpr std::string_view kShortenedMark = "… (текст сокращен)";

// The text itself when it has at most `count` characters; else its first `count`
// characters followed by kShortenedMark.
std::string Shortened(std::string_view text, size_t count);

// The text on one line: every control character (CR, LF, tab and the others below 0x20,
// and DEL) becomes a blank, so that a text from outside written into a log or a comment
// can neither end its line nor start a forged one.
std::string SingleLine(std::string_view text);

}  // namespace vardex
