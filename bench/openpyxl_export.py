#!/usr/bin/python3
"""The comparison side of bench_results: writes one table of an SQLite file to an .xlsx
workbook with openpyxl's write-only mode (its streaming writer), the same header and column
widths as the program's table export. Prints the seconds the export took.

With --loaded the rows are read into memory before the clock starts, as the program's results
browser holds them when its export button is pressed."""
import sqlite3
import sys
import time

from openpyxl import Workbook

loaded = "--loaded" in sys.argv
database, table, out = [a for a in sys.argv[1:] if a != "--loaded"][:3]
quoted = '"' + table.replace('"', '""') + '"'
connection = sqlite3.connect(database)
rows = connection.execute("SELECT * FROM " + quoted).fetchall() if loaded else None
start = time.perf_counter()
if rows is None:
    rows = connection.execute("SELECT * FROM " + quoted)
book = Workbook(write_only=True)
sheet = book.create_sheet()
for letter, width in (("A", 22), ("B", 20), ("C", 18)):
    sheet.column_dimensions[letter].width = width
sheet.append(["时间", "序列号", "雷达名", "角度", "距离"])
for row in rows:
    sheet.append(row)
book.save(out)
print(time.perf_counter() - start)
