#!/usr/bin/python3
"""Prints what an .xlsx file holds, one fact a line, tab-separated, for the C++ tests:

    sheet NAME
    cell  SHEET REF TYPE VALUE     (TYPE: s text, n number, b boolean, d date; tabs,
                                    line breaks and backslashes in VALUE escaped as \\t \\n \\\\)
    name  NAME  DESTINATION        (a defined name, e.g. 'Лист1'!$A$1)
    freeze SHEET REF
    width SHEET COLUMN WIDTH
"""
import sys

import openpyxl


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    out = []
    for sheet in book.worksheets:
        out.append("sheet\t" + sheet.title)
        if sheet.freeze_panes:
            out.append("freeze\t%s\t%s" % (sheet.title, sheet.freeze_panes))
        for letter, dimension in sheet.column_dimensions.items():
            if dimension.width:
                out.append("width\t%s\t%s\t%g" % (sheet.title, letter, dimension.width))
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                out.append("cell\t%s\t%s\t%s\t%s" % (sheet.title, cell.coordinate, cell.data_type,
                                                    escape(str(cell.value))))
    names = book.defined_names
    items = names.items() if hasattr(names, "items") else ((n.name, n) for n in names.definedName)
    for name, definition in items:
        out.append("name\t%s\t%s" % (name, definition.attr_text))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
