#pragma once
// Reads an .xlsx workbook back through python3-openpyxl, a reader that shares nothing with the
// writer, for tests that check cells, headers and column widths.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct WorkbookContent {
  bool ok = false;
  QString error;
  QStringList sheets;
  QJsonArray rows;     // the first sheet's rows, each an array of cells (number, text or null)
  QJsonObject widths;  // column letter -> width, for the columns given one
};

WorkbookContent readWorkbook(const QString &fileName);
