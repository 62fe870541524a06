/*
 * Both exporters write the header into row 0 and the data from row 1 down, then end in finish(),
 * where closing the sheet decides whether the export succeeded. Rows past the worksheet limit are
 * counted rather than treated as an error, so ok can be true while rowsLeftOut is above zero.
 */
#include "excel_exports.h"

#include "xlsx_sheet.h"

#include <cmath>

QString withXlsxSuffix(const QString &fileName) {
  if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return fileName;
  return fileName + QLatin1String(".xlsx");
}

double scanAngleDegrees(float angleRad) {
  const double turn = 2.0 * M_PI;
  // fmod keeps the sign of its argument, so a turn is added and the remainder taken again: -π/2
  // becomes 3π/2, about 270 degrees.
  const double wrapped = std::fmod(std::fmod(double(angleRad), turn) + turn, turn);
  return wrapped * 180.0 / M_PI;
}

namespace {

void writeHeader(XlsxSheet &sheet, const QStringList &headers) {
  for (int column = 0; column < headers.size(); ++column) sheet.writeText(0, column, headers[column]);
}

void writeCell(XlsxSheet &sheet, int64_t row, int column, const QVariant &value) {
  // The caller passes the column explicitly, so skipping a null does not shift the cells after it.
  if (value.isNull()) return;
  switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      sheet.writeNumber(row, column, value.toDouble());
      break;
    case QMetaType::QString:
      // Read in place: a copy of the text would cost a reference count per cell.
      sheet.writeText(row, column, *static_cast<const QString *>(value.constData()));
      break;
    default:
      sheet.writeText(row, column, value.toString());
  }
}

ExportResult finish(XlsxSheet &sheet, ExportResult result) {
  result.ok = sheet.close();
  if (!result.ok) result.error = sheet.errorText();
  return result;
}

}  // namespace

ExportResult exportScanWorkbook(const QString &fileName, const LaserScan &scan, const QStringList &headers) {
  XlsxSheet sheet(fileName);
  writeHeader(sheet, headers);
  sheet.setColumnWidth(0, 2, 15);
  ExportResult result;
  // The header takes one row: with a limit of 10, a scan of 12 points writes 9 and leaves out 3.
  const int64_t rowsFree = XlsxSheet::kMaxRows - 1;
  const int64_t points = int64_t(scan.points.size());
  result.rowsWritten = std::min(points, rowsFree);
  result.rowsLeftOut = points - result.rowsWritten;
  for (int64_t i = 0; i < result.rowsWritten; ++i) {
    const ScanPoint &point = scan.points[size_t(i)];
    sheet.writeNumber(i + 1, 0, scanAngleDegrees(point.angle));
    sheet.writeNumber(i + 1, 1, double(point.range));
    sheet.writeNumber(i + 1, 2, double(point.intensity));
  }
  return finish(sheet, result);
}

ExportResult exportTableWorkbook(const QString &fileName, const QStringList &headers, const RowSource &nextRow) {
  XlsxSheet sheet(fileName);
  writeHeader(sheet, headers);
  sheet.setColumnWidth(0, 0, 22);
  sheet.setColumnWidth(1, 1, 20);
  sheet.setColumnWidth(2, 2, 18);
  ExportResult result;
  RowCells row;
  while (nextRow(row)) {
    // With a limit of 10, the ninth record fills row 9, the last one; from then on the source is
    // still read to its end, only for the count.
    if (result.rowsWritten + 1 >= XlsxSheet::kMaxRows) {
      ++result.rowsLeftOut;  // counted, so that the caller can say how many did not fit
      continue;
    }
    // Raised before the cells are written, so the count is also the record's sheet row.
    ++result.rowsWritten;
    for (int column = 0; column < row.count; ++column) writeCell(sheet, result.rowsWritten, column, row.cells[column]);
  }
  return finish(sheet, result);
}
