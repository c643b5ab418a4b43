#pragma once

#include <string>

namespace vardex {

// Whether the ASCII name is a top-level domain or another suffix under which the public
// registers names ("co.uk", "msk.ru", "github.io"), after the Public Suffix List: the
// system's copy when it is newer than the library's own. A mask of one would block
// everybody's names under it.
bool IsPublicSuffix(const std::string& asciiName);

}  // namespace vardex
