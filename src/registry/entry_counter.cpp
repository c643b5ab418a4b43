/*
 * Runs a byte-driven state machine over the document. All progress is kept in members, so a tag,
 * comment or quoted value may span any number of feed calls. Text is skipped with memchr to the
 * next "<", and the byte after it picks the kind of markup. For start tags, the name is compared
 * byte by byte with "content" and the last byte outside quotes is remembered. closeStartTag then
 * turns these into the count and the change of depth.
 */
#include "registry/entry_counter.h"

#include <cstring>

namespace vardex {
namespace {

constexpr std::string_view kEntryName = "content";
constexpr std::string_view kComment = "--";
constexpr std::string_view kCData = "[CDATA[";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void EntryCounter::closeStartTag() {
    // An entry is a start tag named exactly content at depth 1, a direct child of the document
    // element. m_content stays true only while every name byte matched, and the length check
    // rejects a prefix such as "cont".
    const bool entry = m_content && m_nameLength == kEntryName.size() && m_depth == 1;
    if (entry) {
        ++m_entries;
    }
    // A start tag whose last byte outside quoted values is "/" is self-closing and opens no level.
    // For <a x="/">, the quote is that last byte, not the slash.
    if (m_last != '/') {
        ++m_depth;
    }
}

void EntryCounter::feed(std::string_view piece) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
        switch (m_state) {
            case State::Text: {
                const void* open = std::memchr(p, '<', size_t(end - p));
                if (!open) {
                    return;
                }
                p = static_cast<const char*>(open) + 1;
                m_state = State::TagOpen;
                break;
            }
            case State::TagOpen: {
                const char c = *p++;
                if (c == '!') {
                    m_state = State::Bang;
                    m_matched = 0;
                } else if (c == '?' || c == '/') {
                    m_state = State::Skip;
                    m_endTag = c == '/';
                } else {
                    m_state = State::Name;
                    m_nameLength = 1;
                    m_content = c == kEntryName[0];
                    m_last = c;
                }
                break;
            }
            case State::Bang: {
                // The first byte tells which opening may follow: "--" or "[CDATA[".
                const char c = *p++;
                if (m_matched == 0) {
                    // Any other first byte leaves an empty opening, which fails the check below at
                    // once.
                    m_opening = c == '-' ? kComment : c == '[' ? kCData : std::string_view();
                }
                if (m_matched < m_opening.size() && c == m_opening[m_matched]) {
                    if (++m_matched == m_opening.size()) {
                        m_state = m_opening == kComment ? State::Comment : State::CData;
                        m_matched = 0;
                    }
                } else {
                    // A mismatch ends the matching. A ">" closes markup such as "<!>" at once, and
                    // anything else, including a partial "<!-x", is skipped up to ">".
                    m_state = c == '>' ? State::Text : State::Skip;
                    m_endTag = false;
                }
                break;
            }
            case State::Comment:
            case State::CData: {
                // "-->" or "]]>": two marks and ">".
                const char mark = m_state == State::Comment ? '-' : ']';
                const char c = *p++;
                if (c == mark) {
                    // A run of marks stops counting at two, so "--->" and "]]]>" also end the
                    // section: only the last two marks before ">" matter.
                    m_matched = m_matched < 2 ? m_matched + 1 : 2;
                } else if (c == '>' && m_matched == 2) {
                    m_state = State::Text;
                } else {
                    // Any other byte resets the count and jumps to the next mark in this piece, or
                    // to its end. The mark itself is left for the next pass, and only the count
                    // carries across pieces.
                    m_matched = 0;
                    const void* next = std::memchr(p, mark, size_t(end - p));
                    p = next ? static_cast<const char*>(next) : end;
                }
                break;
            }
            case State::Skip: {
                const void* close = std::memchr(p, '>', size_t(end - p));
                if (!close) {
                    return;
                }
                p = static_cast<const char*>(close) + 1;
                if (m_endTag) {
                    --m_depth;
                }
                m_state = State::Text;
                break;
            }
            case State::Name: {
                const char c = *p++;
                if (IsSpace(c) || c == '/' || c == '>') {
                    m_state = State::Attributes;
                    // The delimiter is left for Attributes, so the ">" of <content> closes the tag
                    // there and the "/" of <br/> becomes m_last.
                    --p;  // the attribute state takes it
                } else {
                    // A byte past the length of "content", or one that differs from it, clears the
                    // match for the rest of the name.
                    m_content = m_content && m_nameLength < kEntryName.size() &&
                                c == kEntryName[m_nameLength];
                    ++m_nameLength;
                    m_last = c;
                }
                break;
            }
            case State::Attributes: {
                const char c = *p++;
                if (c == '>') {
                    closeStartTag();
                    m_state = State::Text;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_state = State::Quoted;
                    m_last = c;
                } else if (!IsSpace(c)) {
                    m_last = c;
                }
                break;
            }
            case State::Quoted: {
                // Only the same quote ends the value, so ">" and the other quote inside it are
                // text. When the quote is not in this piece, the rest is consumed and Quoted
                // carries on.
                const void* close = std::memchr(p, m_quote, size_t(end - p));
                if (!close) {
                    return;
                }
                p = static_cast<const char*>(close) + 1;
                m_state = State::Attributes;
                break;
            }
        }
    }
}

}  // namespace vardex
