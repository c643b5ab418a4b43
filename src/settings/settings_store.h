#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// The ordered Name=Value lines of vardex.ini. Lines are kept as their Windows-1251
// bytes, so that a line the program does not understand goes back to the file exactly
// as it came; values cross the interface as UTF-8.
//
// Names compare without regard to case and the first line of a name wins. Setting a
// key to the empty text deletes every line of that name, so "absent" and "empty" mean
// the same.
class SettingsStore {
public:
    std::string get(std::string_view key) const;
    // Throws std::invalid_argument for a key that is empty or holds "=", and for a
    // value with a line break: either would change other lines of the file. So also for
    // a key or value that Windows-1251 cannot hold exactly, with the character named.
    void set(std::string_view key, std::string_view value);
    bool contains(std::string_view key) const;

    // Replaces the content with the lines of a Windows-1251 text; CR LF, lone CR and
    // lone LF all end a line.
    void parse(std::string_view cp1251Text);
    // Every line followed by CR LF, in Windows-1251.
    std::string serialize() const;

    const std::vector<std::string>& rawLines() const { return m_lines; }

private:
    std::vector<std::string>::iterator find(std::string_view cp1251Key);
    std::vector<std::string>::const_iterator find(std::string_view cp1251Key) const;

    std::vector<std::string> m_lines;
};

}  // namespace vardex
