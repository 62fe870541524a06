#include "excel_export_report.h"

#include "level_loggers.h"
#include "xlsx_sheet.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {
QString tr(const char *text) { return QCoreApplication::translate("ExcelExport", text); }
}  // namespace

namespace excel_export_report {

bool report(const ExportResult &result, const QString &fileName) {
  if (!result.ok) {
    levelLogger(LogWarn).warn("Excel export to {} failed: {}", fileName.toStdString(), result.error.toStdString());
    QMessageBox::critical(nullptr, tr("失败"), tr("文件导出失败!!!"), QMessageBox::Yes);
    return false;
  }
  if (result.rowsLeftOut > 0)
    QMessageBox::warning(nullptr, tr("导出"),
                         tr("一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。")
                             .arg(XlsxSheet::kMaxRows - 1)
                             .arg(result.rowsLeftOut));
  const auto answer = QMessageBox::question(nullptr, tr("完成"), tr("文件已经导出，是否现在打开？"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
  if (answer != QMessageBox::Yes) return false;
  // A local path becomes a proper file URL whatever characters it holds.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
  return true;
}

}  // namespace excel_export_report
