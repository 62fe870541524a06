#pragma once
// The two workbooks: the points of one scan (angle in degrees, range in metres, intensity), and
// the rows of a measurement table as the results browser shows them.

#include "scan_records.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>

struct ExportResult {
  bool ok = false;
  QString error;            // why the file was not written
  int64_t rowsWritten = 0;  // data rows, the header not counted
  int64_t rowsLeftOut = 0;  // rows beyond what one worksheet holds
};

// The name with ".xlsx" appended unless it already ends so, in any letter case.
QString withXlsxSuffix(const QString &fileName);

// The scan's angle brought into [0, 360) degrees, in double precision from the stored float.
double scanAngleDegrees(float angleRad);

// headers: the three column titles (angle, range, intensity). Columns A to C are 15 wide.
ExportResult exportScanWorkbook(const QString &fileName, const LaserScan &scan, const QStringList &headers);

// One row's cells, read in place: they stay valid until the source gives the next row.
struct RowCells {
  const QVariant *cells = nullptr;
  int count = 0;
};
// Gives the next row and returns true, or returns false after the last row.
using RowSource = std::function<bool(RowCells &row)>;

// One header cell per title, then one row per source row, in order: text as text, numbers as
// numbers, nulls as empty cells. Columns A, B, C are 22, 20, 18 wide.
ExportResult exportTableWorkbook(const QString &fileName, const QStringList &headers, const RowSource &nextRow);
