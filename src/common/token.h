#pragma once

#include <string>
#include <string_view>

namespace vardex {

// A fresh unique token of 32 upper-case hexadecimal digits, made from a random GUID.
std::string NewToken();

// The token of a GUID in registry form ("12345678-9ABC-DEF0-1234-56789ABCDEF0"): its five
// groups in reverse order without dashes.
std::string TokenFromGuid(std::string_view guid);

}  // namespace vardex
