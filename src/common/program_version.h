#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardex {

// The running program's version in four pieces, "major.minor.release.build": the
// build's version with the pieces it leaves out as 0 ("0.1.0" -> "0.1.0.0").
std::string RunningVersion();

// A version text as one comparable number: its first four pieces separated by ".", each a
// number of 0..65535 written in decimal digits alone, one 16-bit quarter each from major
// (the highest) to build; whatever follows a fourth "." is not looked at. Compared
// unsigned, so that a major of 32768 or more stays newer. Throws std::runtime_error
// naming the text when it does not convert.
std::uint64_t VersionValue(std::string_view text);

}  // namespace vardex
