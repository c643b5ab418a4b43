/*
 * Builds one JSON document in a single string as the calls describe it. Each call that writes a
 * value first runs beforeValue, which decides whether a comma is due from a stack of per-container
 * flags and from the flag that key() sets. Strings pass through quoted(). The caller must pair
 * each begin with an end and put key() before each object member, because nothing here checks
 * that.
 */
#include "monitor/json_writer.h"

#include "common/text.h"

#include <cstdio>

namespace vardex {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// A value right after its key takes no comma, since the key already used the container's slot, so
// only the flag is cleared. Otherwise the first item of a container clears its flag, and each
// later item is preceded by a comma. At top level, with an empty stack, nothing is added.
void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) {
            m_text += ',';
        }
        m_first.back() = false;
    }
}

void JsonWriter::quoted(std::string_view text) {
    m_text += '"';
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\\') {
            m_text += '\\';
            m_text += c;
            ++i;
        } else if ((unsigned char)c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned((unsigned char)c));
            m_text += escaped;
            ++i;
        } else if (const size_t length = Utf8WellFormedLength(text.substr(i)); length > 0) {
            // A nonzero length is a whole well-formed sequence, which is copied unchanged and
            // skipped as one unit.
            m_text += text.substr(i, length);
            i += length;
        } else {
            // Only the one bad byte is replaced and skipped, so the byte after it is tried again
            // as the start of a sequence.
            m_text += kReplacement;
            ++i;
        }
    }
    m_text += '"';
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    m_text += '{';
    m_first.push_back(true);
    return *this;
}

// Closing needs no beforeValue, because a closing bracket never takes a comma; popping the flag
// returns comma decisions to the enclosing container.
JsonWriter& JsonWriter::endObject() {
    m_text += '}';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    m_text += '[';
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    m_text += ']';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    quoted(name);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    quoted(text);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    beforeValue();
    m_text += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    beforeValue();
    m_text += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    m_text += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    m_text += "null";
    return *this;
}

}  // namespace vardex
