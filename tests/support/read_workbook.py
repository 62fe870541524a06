#!/usr/bin/python3
"""Prints an .xlsx workbook as JSON for the tests: sheet names, the first sheet's cell values
row by row (numbers as numbers, text as text, empty cells as null) and its column widths."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [list(row) for row in sheet.iter_rows(values_only=True)]
# One <col> element may span several columns (min..max): each of them gets the width.
widths = {}
for dim in sheet.column_dimensions.values():
    if dim.customWidth:
        for index in range(dim.min, dim.max + 1):
            widths[get_column_letter(index)] = dim.width
json.dump({"sheets": book.sheetnames, "rows": rows, "widths": widths}, sys.stdout, ensure_ascii=False)
