/*
 * Keeps vardex.ini as a vector of raw Windows-1251 lines and edits them in place. A lookup
 * converts the UTF-8 key to Windows-1251 and takes the first line whose text before its first "="
 * equals the key after case folding. get converts the rest of that line back to UTF-8. set checks
 * and converts everything before touching the lines, so a throw leaves them unchanged. It then
 * replaces the value in the first matching line or appends a new one.
 */
#include "settings/settings_store.h"

#include "common/cp1251.h"

#include <algorithm>
#include <stdexcept>

namespace vardex {
namespace {

// Case folding of Windows-1251: Latin and Cyrillic letters, Ё and ё.
unsigned char FoldCp1251(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    // In Windows-1251, 0xC0..0xDF are the upper-case Cyrillic letters, each 0x20 below its
    // lower-case form.
    if (c >= 0xC0 && c <= 0xDF) {
        return c + 0x20;
    }
    if (c == 0xA8) {
        return 0xB8;
    }
    return c;
}

// A line matches only when its first "=" sits exactly at key.size(). So "EMAIL=x" matches EMAIL,
// but "EMAILS=x" and a line with no "=" never do.
bool NameMatches(std::string_view line, std::string_view key) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq != key.size()) {
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        if (FoldCp1251(static_cast<unsigned char>(line[i])) !=
            FoldCp1251(static_cast<unsigned char>(key[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first matching line is the one that wins when the file holds duplicates.
std::vector<std::string>::iterator SettingsStore::find(std::string_view cp1251Key) {
    return std::find_if(m_lines.begin(), m_lines.end(),
                        [&](const std::string& line) { return NameMatches(line, cp1251Key); });
}

std::vector<std::string>::const_iterator SettingsStore::find(std::string_view cp1251Key) const {
    return std::find_if(m_lines.begin(), m_lines.end(),
                        [&](const std::string& line) { return NameMatches(line, cp1251Key); });
}

std::string SettingsStore::get(std::string_view key) const {
    const auto it = find(Utf8ToCp1251(key));
    // An absent key gives the empty string, the same as a key set to empty.
    if (it == m_lines.end()) {
        return {};
    }
    // The value is everything after the first "=", so it may itself contain "=": "A=b=c" gives
    // "b=c".
    return Cp1251ToUtf8(std::string_view(*it).substr(it->find('=') + 1));
}

bool SettingsStore::contains(std::string_view key) const {
    return find(Utf8ToCp1251(key)) != m_lines.end();
}

void SettingsStore::set(std::string_view key, std::string_view value) {
    if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos) {
        throw std::invalid_argument("Недопустимое имя параметра: " + std::string(key));
    }
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("Значение параметра " + std::string(key) +
                                    " не может содержать перевод строки");
    }
    std::string cpKey;
    std::string cpValue;
    try {
        cpKey = Utf8ToCp1251Exact(key);
    } catch (const Cp1251Error& e) {
        throw std::invalid_argument("Недопустимое имя параметра: " + std::string(e.what()));
    }
    try {
        cpValue = Utf8ToCp1251Exact(value);
    } catch (const Cp1251Error& e) {
        throw std::invalid_argument("Значение параметра " + std::string(key) + ": " + e.what());
    }
    // Both conversions run before this, so even a removal rejects a key or value that cannot be
    // encoded.
    if (value.empty()) {
        // A later line of the same name would otherwise come forward as the value.
        std::erase_if(m_lines, [&](const std::string& line) { return NameMatches(line, cpKey); });
        return;
    }
    const auto it = find(cpKey);
    if (it == m_lines.end()) {
        // New keys go to the end of the file, so the order of set calls decides where new lines
        // appear.
        m_lines.push_back(cpKey + "=" + cpValue);
    } else {
        // Keeps the line's own name bytes, and with them their case, and replaces only what
        // follows the first "=". Later lines of the same name stay as they are.
        it->resize(it->find('=') + 1);
        *it += cpValue;
    }
}

void SettingsStore::parse(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF counts as one break. "a\r\nb" gives two lines, while "a\r\rb" gives three, the
            // middle one empty.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // A final line without a break is kept, and a text ending in a break adds no empty line after
    // it. parse followed by serialize thus turns lone CR or LF into CR LF and adds a final CR LF
    // if it was missing.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    m_lines = std::move(lines);
}

std::string SettingsStore::serialize() const {
    std::string out;
    for (const std::string& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace vardex
