#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardex {

// The running program's version in four pieces, "major.minor.release.build": the
// build's version with the pieces it leaves out as 0 ("0.1.0" -> "0.1.0.0").
std::string RunningVersion();

// A version text as one comparable number: the first four pieces separated by "." must
// be whole numbers (pieces after the fourth are ignored); major and minor fill the upper
// 32 bits (major << 16 | the low 16 bits of minor), release and build the lower 32 bits
// in the same way. Throws std::runtime_error naming the text when it does not convert.
std::int64_t VersionValue(std::string_view text);

}  // namespace vardex
