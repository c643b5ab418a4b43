#!/usr/bin/python3
"""Prints what a spreadsheet user sees of an .xlsx workbook's first sheet, one line per
item, for the tests to compare: the defined names with the cells they point at, then
every row as its cells joined by "|", then the kinds of the values below the column
titles and the width of every column."""

import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    names = book.defined_names
    items = names.definedName if hasattr(names, "definedName") else list(names.values())
    for name in sorted(items, key=lambda n: n.name):
        print("name %s=%s" % (name.name, name.attr_text))
    kinds = set()
    for number, row in enumerate(sheet.iter_rows(values_only=True), start=1):
        print("row %d: %s" % (number, "|".join("" if v is None else str(v) for v in row)))
        if number > 2:
            kinds.update(type(v).__name__ for v in row if v is not None)
    print("kinds:", " ".join(sorted(kinds)))
    widths = [sheet.column_dimensions[openpyxl.utils.get_column_letter(i)].width
              for i in range(1, sheet.max_column + 1)]
    print("widths:", " ".join(str(int(w)) for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
