#!/usr/bin/python3
"""The comparison side of bench_results: writes one table of an SQLite file to an .xlsx
workbook with openpyxl's write-only mode (its streaming writer), the same header and column
widths as the program's table export. Prints the seconds the export took."""
import sqlite3
import sys
import time

from openpyxl import Workbook

database, table, out = sys.argv[1:4]
start = time.perf_counter()
book = Workbook(write_only=True)
sheet = book.create_sheet()
for letter, width in (("A", 22), ("B", 20), ("C", 18)):
    sheet.column_dimensions[letter].width = width
sheet.append(["时间", "序列号", "雷达名", "角度", "距离"])
quoted = '"' + table.replace('"', '""') + '"'
for row in sqlite3.connect(database).execute("SELECT * FROM " + quoted):
    sheet.append(row)
book.save(out)
print(time.perf_counter() - start)
