#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vardex::fuzz {

// Splits the input the way a network or a file hands it over: the first byte, when there
// is one, chooses the size of the pieces (1 to 256 bytes), and the rest is the data.
struct PiecedInput {
    std::string_view data;
    size_t pieceSize = 1;

    std::vector<std::string_view> pieces() const {
        std::vector<std::string_view> result;
        for (size_t at = 0; at < data.size(); at += pieceSize) {
            result.push_back(data.substr(at, pieceSize));
        }
        return result;
    }
};

inline PiecedInput SplitInput(const std::uint8_t* bytes, size_t size) {
    if (size == 0) {
        return {};
    }
    return {std::string_view(reinterpret_cast<const char*>(bytes) + 1, size - 1),
            size_t(bytes[0]) + 1};
}

inline std::string_view AsText(const std::uint8_t* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace vardex::fuzz
