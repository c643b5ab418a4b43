#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vardex {

// The files the program shares with its operators' other tools (settings, work log,
// request documents) are in Windows-1251; everything in memory is UTF-8.

// A text that Windows-1251 cannot hold exactly. The message names the character, or the
// malformed byte, and its position (in characters, from 1).
class Cp1251Error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A byte that Windows-1251 does not define becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

// For the program's own texts (log lines, documents), where a line must never be lost:
// a character that Windows-1251 cannot hold, or a malformed UTF-8 byte, becomes "?" and
// nothing after it is lost.
std::string Utf8ToCp1251(std::string_view utf8);

// For values that must come back as they were given (settings, passwords). Throws
// Cp1251Error instead of changing a character.
std::string Utf8ToCp1251Exact(std::string_view utf8);

}  // namespace vardex
