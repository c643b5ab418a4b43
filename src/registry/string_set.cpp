#include "registry/string_set.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vardex {
namespace {

// Every offset and length fits 24 bits; a text of this size still fits one block.
constexpr size_t kBlockSize = size_t(1) << 24;
constexpr size_t kMostBlocks = size_t(1) << 16;

}  // namespace

bool StringSet::add(std::string_view text) {
    if (text.size() > kLongestText) {
        return false;
    }
    // Offsets stay below kBlockSize, so that each fits its 24 bits.
    if (m_blocks.empty() || m_blockUsed + text.size() >= kBlockSize) {
        if (m_blocks.size() == kMostBlocks) {
            throw std::length_error("StringSet: more than 1 TiB of texts");
        }
        // Only the pages written to take memory, so a fresh block costs what it holds.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockUsed = 0;
    }
    std::memcpy(m_blocks.back().get() + m_blockUsed, text.data(), text.size());
    m_refs.push_back(std::uint64_t(m_blocks.size() - 1) << 48 | std::uint64_t(m_blockUsed) << 24 |
                     text.size());
    m_blockUsed += text.size();
    return true;
}

std::string_view StringSet::textOf(std::uint64_t ref) const {
    const size_t block = ref >> 48;
    const size_t offset = (ref >> 24) & 0xFFFFFF;
    const size_t length = ref & 0xFFFFFF;
    return {m_blocks[block].get() + offset, length};
}

void StringSet::clear() {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_refs.clear();
    m_refs.shrink_to_fit();
    m_blockUsed = 0;
}

void StringSet::sortUnique() {
    std::sort(m_refs.begin(), m_refs.end(),
              [this](std::uint64_t a, std::uint64_t b) { return textOf(a) < textOf(b); });
    const auto end =
        std::unique(m_refs.begin(), m_refs.end(),
                    [this](std::uint64_t a, std::uint64_t b) { return textOf(a) == textOf(b); });
    m_refs.erase(end, m_refs.end());
    m_refs.shrink_to_fit();
}

}  // namespace vardex
