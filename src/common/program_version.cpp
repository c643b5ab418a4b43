/*
 * Pads the build's version to four pieces and packs a version text into one unsigned 64-bit
 * number, so that versions compare as integers. Text that does not convert is rejected with an
 * exception whose message shows the text with control characters masked.
 */
#include "common/program_version.h"

#include "common/text.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace vardex {
namespace {

constexpr size_t kVersionPieces = 4;

// The text as it can be shown in one line: control characters become "?".
std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // Bytes from 0x80 up are kept, so multibyte UTF-8 text survives.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// A piece is a number of 0..65535 in decimal digits alone: no sign, no blank.
std::optional<std::uint64_t> VersionPiece(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + std::uint64_t(c - '0');
        // Checked after each digit, so the value never exceeds 655359 before it is refused;
        // leading zeros are accepted ("007" is 7).
        if (value > 0xFFFF) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::uint64_t> PackedVersion(std::string_view text) {
    const std::vector<std::string> pieces = Split(text, '.');
    // "1.2.3" is refused here even though RunningVersion would pad it.
    if (pieces.size() < kVersionPieces) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (size_t i = 0; i < kVersionPieces; ++i) {
        const auto number = VersionPiece(pieces[i]);
        if (!number) {
            return std::nullopt;
        }
        value = (value << 16) | *number;
    }
    return value;
}

}  // namespace

std::string RunningVersion() {
    std::string version = VARDEX_VERSION;
    // E.g. "0.1.0" has three pieces, so one ".0" is appended.
    for (size_t pieces = Split(version, '.').size(); pieces < kVersionPieces; ++pieces) {
        version += ".0";
    }
    return version;
}

std::uint64_t VersionValue(std::string_view text) {
    const auto value = PackedVersion(text);
    if (!value) {
        throw std::runtime_error("Неверный номер версии: \"" + Printable(text) + "\"");
    }
    return *value;
}

}  // namespace vardex
