/*
 * Reads an .xlsx through a Python script and turns its tab-separated output into XlsxContent. Each
 * output line starts with a kind (sheet, cell, name, freeze or width) and is kept only when it has
 * that kind's field count. Cell values arrive escaped and are unescaped here. If the script cannot
 * run or exits with a non-zero status, a test failure is added and the content is empty.
 */
#include "support/xlsx_reader.h"

#include "common/text.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vardex::test {
namespace {

// Turns \t, \n and \r back into their characters, and any other backslash pair into its second
// character, so a doubled backslash gives one. A lone backslash at the end stays. Example: a\tb
// becomes a, tab, b.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

std::string XlsxContent::text(const std::string& sheet, const std::string& ref) const {
    const auto found = cells.find(sheet);
    if (found == cells.end()) {
        return {};
    }
    const auto cell = found->second.find(ref);
    return cell == found->second.end() ? std::string() : cell->second.value;
}

XlsxContent ReadXlsx(const std::string& path) {
    // stderr is joined to stdout, so an openpyxl error shows up in the failure message.
    const std::string command =
        "/usr/bin/python3 '" + FakeServerScript("read_xlsx.py") + "' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char block[65536];
    size_t n = 0;
    while (pipe && (n = std::fread(block, 1, sizeof block, pipe)) > 0) {
        output.append(block, n);
    }
    const int status = pipe ? ::pclose(pipe) : -1;
    XlsxContent content;
    // A pipe that could not be opened gives status -1, so it fails like a script error.
    if (status != 0) {
        ADD_FAILURE() << "openpyxl cannot read " << path << ":\n" << output;
        return content;
    }
    for (const std::string& line : Split(output, '\n')) {
        const std::vector<std::string> parts = Split(line, '\t');
        // Lines with an unknown kind or the wrong number of fields are skipped.
        if (parts[0] == "sheet" && parts.size() == 2) {
            content.sheets.push_back(parts[1]);
        } else if (parts[0] == "cell" && parts.size() == 5) {
            // Cell lines carry the sheet, the reference, the type and the escaped value; a later
            // line for the same cell replaces the earlier one.
            content.cells[parts[1]][parts[2]] = {parts[3], Unescape(parts[4])};
        } else if (parts[0] == "name" && parts.size() == 3) {
            content.names[parts[1]] = parts[2];
        } else if (parts[0] == "freeze" && parts.size() == 3) {
            content.freeze[parts[1]] = parts[2];
        } else if (parts[0] == "width" && parts.size() == 4) {
            content.widths[parts[1]][parts[2]] = std::atof(parts[3].c_str());
        }
    }
    return content;
}

}  // namespace vardex::test
