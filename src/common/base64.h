#pragma once

#include <string>
#include <string_view>

namespace vardex {

// Standard alphabet, "=" filling the last group, no line breaks.
std::string Base64Encode(std::string_view bytes);

// Lenient decoding: every character outside the alphabet is skipped (line breaks
// included), and so is a "=" in the first or second place of a group. A "=" in the
// third or fourth place ends the decoding after the bytes of its group; an unfinished
// last group without "=" gives nothing.
std::string Base64Decode(std::string_view text);

// The same decoding fed piece by piece, for texts too large to hold twice: any split
// of the input gives exactly the bytes of Base64Decode of the whole.
class Base64StreamDecoder {
public:
    // Appends the bytes decoded from this piece to `out`.
    void feed(std::string_view piece, std::string& out);
    // True once a "=" has ended the decoding; later input is ignored.
    bool finished() const { return m_finished; }

private:
    unsigned m_group[4] = {};
    int m_count = 0;
    bool m_finished = false;
};

}  // namespace vardex
