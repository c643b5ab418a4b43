#pragma once

#include <string>

namespace vardex::test {

// A ZIP archive without a single file: nothing but its end-of-directory record.
std::string EmptyZip();

// The archive with the modification time in its first local header changed, so that it
// no longer matches the time the central directory gives that file. Unzip tools read such
// an archive as usual; only a strict consistency check refuses it.
std::string WithSkewedLocalTime(std::string zip);

}  // namespace vardex::test
