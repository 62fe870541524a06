#include "xlsx_sheet.h"

#include <QByteArray>
#include <QFile>

#include <xlsxwriter.h>

#include <cerrno>

namespace {
bool isFileOperation(lxw_error error) {
  switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return true;
    default:
      return false;
  }
}
}  // namespace

XlsxSheet::XlsxSheet(const QString &fileName) : m_file(fileName) {
  if (!m_file.isValid()) {
    m_error = m_file.errorText();
    return;
  }
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  m_workbook = workbook_new_opt(QFile::encodeName(m_file.path()).constData(), &options);
  if (m_workbook) m_sheet = workbook_add_worksheet(m_workbook, nullptr);
  if (!m_sheet) m_error = QStringLiteral("cannot create a workbook");
}

XlsxSheet::~XlsxSheet() {
  // Unsaved: the library writes the file only on close, and the empty file beside the target
  // goes with the ReplacementFile, so a workbook given up leaves nothing.
  if (m_workbook) lxw_workbook_free(m_workbook);
}

void XlsxSheet::fail(int error) {
  if (error != LXW_NO_ERROR && m_error.isEmpty()) m_error = QString::fromUtf8(lxw_strerror(lxw_error(error)));
}

void XlsxSheet::setColumnWidth(int firstColumn, int lastColumn, double width) {
  if (m_sheet) fail(worksheet_set_column(m_sheet, lxw_col_t(firstColumn), lxw_col_t(lastColumn), width, nullptr));
}

void XlsxSheet::writeNumber(int64_t row, int column, double value) {
  if (m_sheet && m_error.isEmpty()) fail(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

void XlsxSheet::writeText(int64_t row, int column, const QString &text) {
  if (!m_sheet || !m_error.isEmpty()) return;
  // Stamps, serial numbers and model names are ASCII: they go through one reused buffer, with
  // no allocation per cell. The library copies the text, so the buffer may change after.
  const int length = text.size();
  const QChar *units = text.constData();
  m_utf8.resize(size_t(length));
  bool ascii = true;
  for (int i = 0; i < length && ascii; ++i) {
    const ushort unit = units[i].unicode();
    ascii = unit < 0x80 && unit != 0;
    m_utf8[size_t(i)] = char(unit);
  }
  if (!ascii) m_utf8 = text.toUtf8().toStdString();
  fail(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), m_utf8.c_str(), nullptr));
}

bool XlsxSheet::close() {
  if (!m_workbook) return false;
  lxw_workbook *workbook = m_workbook;
  m_workbook = nullptr;
  m_sheet = nullptr;
  if (!m_error.isEmpty()) {
    // A cell failed: write no file rather than one that silently lacks cells.
    lxw_workbook_free(workbook);
    return false;
  }
  // The library's codes for its file operations name the step ("Zip generic error ZIP_ERRNO"),
  // errno the cause ("No space left on device"); the library leaves errno as the failed call set
  // it, and reads it so itself.
  errno = 0;
  const lxw_error error = workbook_close(workbook);
  const int cause = errno;
  if (error != LXW_NO_ERROR) {
    m_error = cause != 0 && isFileOperation(error) ? qt_error_string(cause) : QString::fromUtf8(lxw_strerror(error));
    return false;
  }
  if (m_file.commit()) return true;
  m_error = m_file.errorText();
  return false;
}
