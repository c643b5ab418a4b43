#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// What one cell of the registry table may hold. Real values are far shorter: an entry's
// hundreds of addresses or URLs take some kilobytes.
//
// An .xlsx cell holds at most this many characters; the format allows no more.
inline constexpr size_t kLongestXlsxCell = 32767;
// A CSV field has no limit of its own; this one only keeps a hostile dump from making
// the program hold or write values of any size. In bytes.
inline constexpr size_t kLongestCsvCell = size_t(8) << 20;
// The dump reader keeps no more of a value than this, in bytes: more than any cell
// holds, so that a value it had to stop at is cut, and marked, by every table.
inline constexpr size_t kLongestKeptValue = kLongestCsvCell + 1;
static_assert(kLongestKeptValue > kLongestXlsxCell * 4, "beyond an .xlsx cell of any script");

// Ends a value that was cut to fit its cell.
inline constexpr std::string_view kCutMark = " …[обрезано]";

// The value as a cell of at most `limit` characters shows it: nullopt when it fits as it
// is, otherwise its longest prefix that leaves room for kCutMark, never splitting a
// character, followed by the mark.
std::optional<std::string> CutToCharacters(std::string_view value, size_t limit);
// The same in bytes, for values too long to be copied: nullopt when the value fits in
// `limit` bytes, otherwise the prefix that goes before kCutMark, a view into the value.
std::optional<std::string_view> KeptBeforeCutMark(std::string_view value, size_t limit);

}  // namespace vardex
