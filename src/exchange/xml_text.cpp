/*
 * Escapes text for element content by copying it byte by byte, writing each ampersand, less-than
 * and greater-than sign as its entity and every other byte unchanged.
 */
#include "exchange/xml_text.h"

namespace vardex {

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace vardex
