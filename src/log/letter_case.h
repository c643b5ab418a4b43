#pragma once

#include <string>
#include <string_view>

namespace vardex {

// Upper case of a UTF-8 text for the Latin and Cyrillic letters (ё and the other letters
// of Windows-1251 included); every other character stays as it is.
std::string ToUpperCyrillic(std::string_view utf8);

// The same into a buffer the caller keeps, to spare an allocation per text.
void ToUpperCyrillic(std::string_view utf8, std::string& out);

}  // namespace vardex
