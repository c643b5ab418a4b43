#pragma once

#include <cstdint>
#include <string_view>

namespace vardex {

// Counts the content children of the document element by scanning the bytes of a
// well-formed registry document, several times faster than a full parse: it only tells
// markup from text (comments, CDATA sections, processing instructions, declarations,
// quoted attribute values) and follows the depth of the elements. It checks nothing;
// for a malformed document the count is meaningless, and the full parse that follows
// reports the fault. Works in any ASCII-compatible encoding; pieces may split anything.
class EntryCounter {
public:
    void feed(std::string_view piece);
    std::uint64_t entries() const { return m_entries; }

private:
    enum class State {
        Text,
        TagOpen,     // after "<"
        Bang,        // after "<!", telling a comment from a CDATA section or a declaration
        Comment,     // up to "-->"
        CData,       // up to "]]>"
        Skip,        // a declaration, a processing instruction or an end tag: up to ">"
        Name,        // the name of a start tag
        Attributes,  // the rest of a start tag
        Quoted,      // an attribute value
    };

    void closeStartTag();

    State m_state = State::Text;
    std::uint64_t m_entries = 0;
    int m_depth = 0;
    bool m_endTag = false;       // the skipped markup is an end tag
    char m_quote = 0;            // the quote that ends the attribute value
    char m_last = 0;             // the last byte of a start tag outside values
    std::string_view m_opening;  // "--" or "[CDATA[" after "<!"
    size_t m_matched = 0;        // bytes of the opening matched, or marks of its end
    bool m_content = false;      // the start tag's name so far equals the start of "content"
    size_t m_nameLength = 0;
};

}  // namespace vardex
