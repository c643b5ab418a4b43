#pragma once

#include <string>
#include <string_view>

namespace vardex {

// The files the program shares with its operators' other tools (settings, work log,
// request documents) are in Windows-1251; everything in memory is UTF-8.
// A byte that Windows-1251 does not define becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);
// A character that Windows-1251 cannot hold, or malformed UTF-8, becomes "?".
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace vardex
