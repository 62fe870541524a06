#pragma once
// A workbook of one worksheet ("Sheet1"), written row after row with the library's default cell
// format. Rows go straight to a temporary file (the library's constant-memory mode), so the
// memory a workbook needs does not grow with its rows; rows must therefore come in order. The
// workbook is written beside the file it is named after and takes its place only when complete,
// so a failed export leaves whatever was there.

#include "replacement_file.h"

#include <QString>

#include <cstdint>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;

class XlsxSheet {
 public:
  // Rows a worksheet holds, the header row included.
  static constexpr int64_t kMaxRows = 1048576;

  explicit XlsxSheet(const QString &fileName);
  ~XlsxSheet();
  XlsxSheet(const XlsxSheet &) = delete;
  XlsxSheet &operator=(const XlsxSheet &) = delete;

  // Width in the spreadsheet's character units for the columns first..last (0-based).
  void setColumnWidth(int firstColumn, int lastColumn, double width);
  // Rows and columns are 0-based. A cell that cannot be written makes close() fail.
  void writeNumber(int64_t row, int column, double value);
  void writeText(int64_t row, int column, const QString &text);
  // Writes the file; false with errorText() when it could not be written (nor any cell). The
  // system's reason where the system gave one, the library's otherwise.
  bool close();
  QString errorText() const { return m_error; }

 private:
  void fail(int error);

  ReplacementFile m_file;
  lxw_workbook *m_workbook = nullptr;
  lxw_worksheet *m_sheet = nullptr;
  QString m_error;
  std::string m_utf8;  // the text cell being written
};
