"""Reads a workbook with openpyxl and prints what a spreadsheet user sees, one fact a line:

    title TEXT / created ISO-DATE
    sheet NAME / freeze CELL / filter RANGE / width COLUMN WIDTH
    print orientation ORIENTATION / print fit WIDTH HEIGHT / print rows ROWS
    print header TEXT / print footer TEXT
    cell ROW COLUMN KIND TEXT
    fill ROW COLUMN RGB FONT-RGB (a cell with a fill of its own)
    note ROW COLUMN TEXT

KIND is n (a number), d (a date or a time) or s (text). TEXT is the cell as its number
format shows it, with the decimal separator given on the command line; text cells with
the format's _xHHHH_ escapes undone. Rows and columns count from 1.

Usage: readworkbook.py WORKBOOK DECIMAL-SEPARATOR
"""
import datetime
import re
import sys

import openpyxl

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")
NUMBER = re.compile(r"0(?:\.(0+))?(?:E-(0+))?")


def shown_number(value, number_format, dec):
    m = NUMBER.fullmatch(number_format)
    if m is None:
        return "?format " + number_format
    decimals = len(m.group(1) or "")
    if m.group(2):
        mantissa, exponent = f"{value:.{decimals}E}".split("E")
        e = int(exponent)
        text = mantissa + "E" + ("-" if e < 0 else "") + str(abs(e)).zfill(len(m.group(2)))
    else:
        text = f"{value:.{decimals}f}"
    return text.replace(".", dec)


def shown(cell, dec):
    v, f = cell.value, cell.number_format
    if isinstance(v, datetime.datetime):
        if f == "d.m.yyyy":
            return "d", f"{v.day}.{v.month}.{v.year}"
        if f == "yyyy-m-d":
            return "d", f"{v.year}-{v.month}-{v.day}"
        if f == "yyyy-mm-dd":
            return "d", f"{v.year:04}-{v.month:02}-{v.day:02}"
        if f == "hh:mm" and v.date() == datetime.date(1899, 12, 30):
            return "d", f"{v.hour:02}:{v.minute:02}"
        if f == "h:mm" and v.date() == datetime.date(1899, 12, 30):
            return "d", f"{v.hour}:{v.minute:02}"
        if f == 'yyyy-mm-dd hh:mm:ss "UTC"':
            return "d", f"{v:%Y-%m-%d %H:%M:%S} UTC"
        return "d", "?format " + f
    if isinstance(v, datetime.time):
        if f == "h:mm":
            return "d", f"{v.hour}:{v.minute:02}"
        if f == "hh:mm":
            return "d", f"{v.hour:02}:{v.minute:02}"
        return "d", "?format " + f
    if isinstance(v, (int, float)):
        return "n", shown_number(v, f, dec)
    if isinstance(v, str):
        return "s", ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), v)
    return "?", repr(v)


def main():
    path, dec = sys.argv[1], sys.argv[2]
    out = sys.stdout
    book = openpyxl.load_workbook(path)
    out.write(f"title {book.properties.title}\n")
    out.write(f"created {book.properties.created.isoformat()}\n")
    for sheet in book.worksheets:
        out.write(f"sheet {sheet.title}\n")
        out.write(f"freeze {sheet.freeze_panes}\n")
        out.write(f"filter {sheet.auto_filter.ref}\n")
        for letter, dim in sorted(sheet.column_dimensions.items()):
            if dim.customWidth:
                out.write(f"width {letter} {dim.width:g}\n")
        setup = sheet.page_setup
        out.write(f"print orientation {setup.orientation}\n")
        fit = sheet.sheet_properties.pageSetUpPr
        if fit is not None and fit.fitToPage:
            out.write(f"print fit {1 if setup.fitToWidth is None else setup.fitToWidth} "
                      f"{1 if setup.fitToHeight is None else setup.fitToHeight}\n")
        out.write(f"print rows {sheet.print_title_rows}\n")
        header = sheet.oddHeader
        out.write("print header " + "|".join(
            part.text or "" for part in (header.left, header.center, header.right)) + "\n")
        footer = sheet.oddFooter
        out.write("print footer " + "|".join(
            part.text or "" for part in (footer.left, footer.center, footer.right)) + "\n")
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                kind, text = shown(cell, dec)
                out.write(f"cell {cell.row} {cell.column} {kind} {text}\n")
                if cell.fill.fill_type == "solid":
                    # A font of the theme's colour has no RGB of its own.
                    font = cell.font.color.rgb if cell.font.color else None
                    out.write(f"fill {cell.row} {cell.column} {cell.fill.fgColor.rgb[-6:]} "
                              f"{font[-6:] if isinstance(font, str) else '-'}\n")
                if cell.comment is not None:
                    text = cell.comment.text.replace("\n", " ")
                    out.write(f"note {cell.row} {cell.column} {text}\n")


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    main()
