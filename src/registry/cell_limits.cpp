/*
 * Cuts over-long cell values so they end in kCutMark: by characters for a copied string, or by
 * bytes for a view that is not copied. Neither cut ever splits a UTF-8 character.
 */
#include "registry/cell_limits.h"

#include "common/text.h"

namespace vardex {
namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool ContinuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string WithMark(std::string_view kept) {
    std::string cell;
    cell.reserve(kept.size() + kCutMark.size());
    cell += kept;
    cell += kCutMark;
    return cell;
}

}  // namespace

std::optional<std::string> CutToCharacters(std::string_view value, size_t limit) {
    // If the first `limit` characters are the whole value, it fits as it is.
    if (Utf8Prefix(value, limit).size() == value.size()) {
        return std::nullopt;
    }
    const size_t markLength = Utf8Length(kCutMark);
    // The mark's own characters are taken from the limit, so value plus mark stays within it. A
    // limit no longer than the mark leaves only the mark.
    return WithMark(Utf8Prefix(value, limit > markLength ? limit - markLength : 0));
}

std::optional<std::string_view> KeptBeforeCutMark(std::string_view value, size_t limit) {
    if (value.size() <= limit) {
        return std::nullopt;
    }
    // value.size() > limit here, so value[kept] is always in range. Backing off to the start of a
    // character may keep a few bytes fewer than the room allows.
    size_t kept = limit > kCutMark.size() ? limit - kCutMark.size() : 0;
    while (kept > 0 && ContinuesCharacter(value[kept])) {
        --kept;
    }
    return value.substr(0, kept);
}

}  // namespace vardex
