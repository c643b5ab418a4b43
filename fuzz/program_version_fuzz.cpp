#include "common/program_version.h"
#include "fuzz_pieces.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

// A version that converts is four 16-bit pieces, and writing them back converts the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    std::uint64_t value = 0;
    try {
        value = vardex::VersionValue(vardex::fuzz::AsText(bytes, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string written =
        std::to_string(value >> 48) + "." + std::to_string((value >> 32) & 0xFFFF) + "." +
        std::to_string((value >> 16) & 0xFFFF) + "." + std::to_string(value & 0xFFFF);
    if (vardex::VersionValue(written) != value) {
        std::abort();
    }
    return 0;
}
