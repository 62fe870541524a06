#include "excel_export_report.h"

#include "level_loggers.h"
#include "xlsx_sheet.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {
// The boxes are the same for the main window's export and the browser's, so their texts have a
// context of their own; lupdate files ExcelExport::tr() under that name, as the code asks for it.
struct ExcelExport {
  Q_DECLARE_TR_FUNCTIONS(ExcelExport)
};
}  // namespace

namespace excel_export_report {

QString askFileName(QWidget *parent, const QString &caption, const QString &start) {
  QString proposed = start;
  for (;;) {
    const QString typed = QFileDialog::getSaveFileName(parent, caption, proposed, QStringLiteral("Excel(*.xlsx)"));
    if (typed.isEmpty()) return typed;
    const QString fileName = withXlsxSuffix(typed);
    // The dialog asked about the name as typed; a folder of this name is no file to replace (the
    // export then says why it cannot write there).
    const QFileInfo info(fileName);
    if (fileName == typed || !info.exists() || info.isDir()) return fileName;
    // As the dialog itself asks.
    const auto answer = QMessageBox::warning(
        parent, caption, ExcelExport::tr("%1 已存在。\n您想要替换它吗？").arg(info.fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) return fileName;
    proposed = fileName;
  }
}

bool report(const ExportResult &result, const QString &fileName) {
  if (!result.ok) {
    levelLogger(LogWarn).warn("Excel export to {} failed: {}", fileName.toStdString(), result.error.toStdString());
    // The file and the library's reason under the short text, which stays as it always read.
    QMessageBox box(QMessageBox::Critical, ExcelExport::tr("失败"), ExcelExport::tr("文件导出失败!!!"), QMessageBox::Yes);
    box.setInformativeText(QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(fileName), result.error));
    box.exec();
    return false;
  }
  if (result.rowsLeftOut > 0)
    QMessageBox::warning(nullptr, ExcelExport::tr("导出"),
                         ExcelExport::tr("一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。")
                             .arg(XlsxSheet::kMaxRows - 1)
                             .arg(result.rowsLeftOut));
  const auto answer = QMessageBox::question(nullptr, ExcelExport::tr("完成"), ExcelExport::tr("文件已经导出，是否现在打开？"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
  if (answer != QMessageBox::Yes) return false;
  // A local path becomes a proper file URL whatever characters it holds.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
  return true;
}

}  // namespace excel_export_report
