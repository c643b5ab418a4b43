#pragma once

#include <map>
#include <string>
#include <vector>

namespace vardex::test {

// What an .xlsx file holds, as another program (openpyxl) reads it.
struct XlsxContent {
    struct Cell {
        std::string type;  // "s" text, "n" number, ...
        std::string value;
    };
    std::vector<std::string> sheets;
    std::map<std::string, std::map<std::string, Cell>> cells;     // sheet → "B3" → cell
    std::map<std::string, std::string> names;                     // defined name → destination
    std::map<std::string, std::string> freeze;                    // sheet → first unfrozen cell
    std::map<std::string, std::map<std::string, double>> widths;  // sheet → column → width

    // The text of a cell; empty when the cell is empty.
    std::string text(const std::string& sheet, const std::string& ref) const;
};

// Reads the file with tests/fakes/read_xlsx.py; a file that does not read fails the test.
XlsxContent ReadXlsx(const std::string& path);

}  // namespace vardex::test
