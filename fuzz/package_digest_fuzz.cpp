/*
 * Feeds any text to PublishedDigest; a runtime_error is a rejection and ends the run early.
 */
#include "fuzz_pieces.h"
#include "update/package_digest.h"

#include <cstdlib>
#include <stdexcept>

// A digest line that is accepted gives 64 lower-case hexadecimal digits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    std::string digest;
    try {
        digest = vardex::PublishedDigest(vardex::fuzz::AsText(bytes, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    // find_first_not_of also catches upper-case digits, spaces and any other byte.
    if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        std::abort();
    }
    return 0;
}
