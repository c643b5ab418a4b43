#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vardex {

// A 64-bit digest for telling values apart within one run (not stored, not for proof),
// taken a word at a time; each text goes in after its length, so that no two different
// sequences of texts give the same words.
class Digest {
public:
    void add(std::string_view text) {
        addNumber(text.size());
        size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            addNumber(word);
        }
        std::uint64_t tail = 0;
        if (at < text.size()) {
            std::memcpy(&tail, text.data() + at, text.size() - at);
        }
        addNumber(tail);
    }
    void addNumber(std::uint64_t number) {
        m_value = (m_value ^ number) * 0x9E3779B97F4A7C15ULL;
        m_value ^= m_value >> 29;
    }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

}  // namespace vardex
