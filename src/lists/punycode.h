#pragma once

#include <string>
#include <string_view>

namespace vardex {

// The Punycode of RFC 3492 of one label's code points (without the "xn--" that marks it
// in a name).
std::string Punycode(std::u32string_view label);

}  // namespace vardex
