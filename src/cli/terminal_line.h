#pragma once

#include <iosfwd>
#include <string>

namespace vardex {

// A status line that a terminal rewrites in place; off when standard output is not a
// terminal. close() ends it before other output follows.
class TerminalLine {
public:
    explicit TerminalLine(std::ostream& out);

    bool enabled() const { return m_enabled; }
    // Rewrites the line with the text (nothing when off).
    void show(const std::string& text);
    void close();

private:
    std::ostream& m_out;
    bool m_enabled;
    bool m_open = false;
};

}  // namespace vardex
