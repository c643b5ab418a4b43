#include "support/zip_bytes.h"

#include <stdexcept>

namespace vardex::test {

std::string EmptyZip() {
    return std::string("PK\x05\x06", 4) + std::string(18, '\0');
}

std::string WithSkewedLocalTime(std::string zip) {
    // A local file header: signature (4 bytes), version (2), flags (2), method (2), time (2).
    constexpr size_t kTimeAt = 10;
    if (zip.rfind("PK\x03\x04", 0) != 0 || zip.size() < kTimeAt + 2) {
        throw std::runtime_error("no local file header at the start of the archive");
    }
    zip[kTimeAt] = char(zip[kTimeAt] ^ 0x20);  // one minute off
    return zip;
}

}  // namespace vardex::test
