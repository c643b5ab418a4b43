/*
 * show returns the cursor to the start of the line and rewrites it, flushing at once; close ends
 * an open line with a newline.
 */
#include "cli/terminal_line.h"

#include <unistd.h>

#include <ostream>

namespace vardex {

TerminalLine::TerminalLine(std::ostream& out)
    : m_out(out), m_enabled(::isatty(STDOUT_FILENO) != 0) {}

void TerminalLine::show(const std::string& text) {
    if (!m_enabled) {
        return;
    }
    m_out << "\r" << text << std::flush;
    m_open = true;
}

void TerminalLine::close() {
    if (m_open) {
        m_out << "\n";
        m_open = false;
    }
}

}  // namespace vardex
