#include "common/program_version.h"

#include "common/text.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace vardex {
namespace {

constexpr int kVersionPieces = 4;

// The text as it can be shown in one line: control characters become "?".
std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

std::uint32_t PackedHalves(long long high, long long low) {
    return (std::uint32_t(high) << 16) | (std::uint32_t(low) & 0xFFFF);
}

}  // namespace

std::string RunningVersion() {
    std::string version = VARDEX_VERSION;
    for (size_t pieces = Split(version, '.').size(); pieces < kVersionPieces; ++pieces) {
        version += ".0";
    }
    return version;
}

std::int64_t VersionValue(std::string_view text) {
    const std::vector<std::string> pieces = Split(text, '.');
    long long numbers[kVersionPieces] = {};
    for (int n = 0; n < kVersionPieces; ++n) {
        const auto number =
            n < int(pieces.size())
                ? ParseInteger(pieces[size_t(n)], std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max())
                : std::nullopt;
        if (!number) {
            throw std::runtime_error("Неверный номер версии: \"" + Printable(text) + "\"");
        }
        numbers[n] = *number;
    }
    const std::uint64_t value = (std::uint64_t(PackedHalves(numbers[0], numbers[1])) << 32) |
                                PackedHalves(numbers[2], numbers[3]);
    return std::int64_t(value);
}

}  // namespace vardex
