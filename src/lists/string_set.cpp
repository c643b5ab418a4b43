#include "lists/string_set.h"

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

// A text's reference with eight of its bytes, so that most comparisons of a sort are
// between two numbers in one array instead of two texts far apart in memory.
struct StringSet::Keyed {
    std::uint64_t key;
    std::uint64_t ref;
};

namespace {

// Beyond this many bytes in common, texts are compared whole: a key a level would take
// too many levels.
constexpr size_t kDeepestKey = 256;

size_t LengthOf(std::uint64_t ref) {
    return ref & 0xFFFFFF;
}

// The text's eight bytes from `depth` on, the first the highest, zeros past its end.
std::uint64_t KeyAt(std::string_view text, size_t depth) {
    unsigned char bytes[8] = {};
    if (depth < text.size()) {
        std::memcpy(bytes, text.data() + depth, std::min<size_t>(text.size() - depth, 8));
    }
    std::uint64_t key = 0;
    for (unsigned char byte : bytes) {
        key = key << 8 | byte;
    }
    return key;
}

// How many of the key's bytes the text has: a text ending there comes before a longer one
// with the same bytes (the zeros of its key could be bytes of the other).
size_t KeptBytes(std::uint64_t ref, size_t depth) {
    const size_t length = LengthOf(ref);
    return length <= depth ? 0 : std::min<size_t>(length - depth, 8);
}

}  // namespace

// Sorts texts known to agree in their first `depth` bytes: by their next eight, then each
// run that agrees in those too by the eight after, and so on.
void StringSet::sortFrom(Keyed* begin, Keyed* end, size_t depth) const {
    if (depth >= kDeepestKey) {
        std::sort(begin, end, [&](const Keyed& a, const Keyed& b) {
            return textOf(a.ref).substr(depth) < textOf(b.ref).substr(depth);
        });
        return;
    }
    for (Keyed* item = begin; item != end; ++item) {
        item->key = KeyAt(textOf(item->ref), depth);
    }
    const auto sameBytes = [depth](const Keyed& a, const Keyed& b) {
        return a.key == b.key && KeptBytes(a.ref, depth) == KeptBytes(b.ref, depth);
    };
    std::sort(begin, end, [depth](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : KeptBytes(a.ref, depth) < KeptBytes(b.ref, depth);
    });
    for (Keyed* run = begin; run != end;) {
        Keyed* next = run + 1;
        while (next != end && sameBytes(*run, *next)) {
            ++next;
        }
        // Texts that all end within these bytes are equal already.
        if (next - run > 1 && KeptBytes(run->ref, depth) == 8) {
            sortFrom(run, next, depth + 8);
        }
        run = next;
    }
}

void StringSet::sortUnique() {
    std::vector<Keyed> keyed(m_refs.size());
    for (size_t i = 0; i < m_refs.size(); ++i) {
        keyed[i].ref = m_refs[i];
    }
    sortFrom(keyed.data(), keyed.data() + keyed.size(), 0);
    m_refs.clear();
    for (const Keyed& item : keyed) {
        if (m_refs.empty() || textOf(m_refs.back()) != textOf(item.ref)) {
            m_refs.push_back(item.ref);
        }
    }
    m_refs.shrink_to_fit();
}

}  // namespace vardex
