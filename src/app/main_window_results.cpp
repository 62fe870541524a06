// The window's side of the results: the database action names a measurement table and starts
// saving, the scan handler hands it the tracked point, the Data menu shows the browser and the
// File menu writes the last scan to an Excel workbook. The tables, queries and workbooks
// themselves live in the results library.
#include "orvix_main_window.h"

#include "data_base_form.h"
#include "data_plot.h"
#include "excel_export_report.h"
#include "excel_exports.h"
#include "level_loggers.h"
#include "measurement_stamp.h"
#include "notify_manager.h"
#include "orvix_settings.h"
#include "results_file.h"
#include "table_name_dialog.h"
#include "ui_OrvixMainWindow.h"
#include "window_placement.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QToolBar>

void OrvixMainWindow::createMeanAndStdvToDb(bool checked) {
  // Only the user's tick names a table; a tick set from code starts nothing.
  if (!sender() || !checked) return;
  // Scans keep coming while the dialog is open: no row until the table it names exists.
  measurementTableReady = false;
  const QString name = table_name_dialog::ask(this, lidar.lidarModel.lidarName);
  if (name.isEmpty()) {
    if (saveToDatabaseAction) saveToDatabaseAction->setChecked(false);
    return;
  }
  measurement.tableName = name;

  QProgressDialog progress(QObject::tr("Creating database..."), QString(), 0, 1);
  progress.setWindowTitle(QObject::tr("Manager"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setValue(0);
  progress.show();
  QCoreApplication::processEvents();
  measurementWriter.setFailureHandler(
      this, [this](const QString &table, const QString &why, MeasurementRowQueue::Failure what) {
        // The reason whole: a box wraps it, a toast's line would cut it.
        if (what == MeasurementRowQueue::Failure::TableNotMade) {
          QMessageBox::warning(this, tr("数据库表名"), tr("表 %1 未能创建，数据暂不保存：\n%2").arg(table, why));
          return;
        }
        // Once per run of failures: the rows come at scan rate, and one toast says what a
        // thousand would. The toast has one line for its title and one for its body: the table,
        // then the reason.
        notifyManager->notify(tr("数据未写入表 %1").arg(table), why, QStringLiteral(":/resources/images/message.png"),
                              QString(), -1, NotifyManager::Lines::Whole);
      });
  measurementWriter.setResumedHandler(this, [this](const QString &table, qint64 rowsLost) {
    notifyManager->notify(tr("数据重新写入表 %1").arg(table), tr("%n 行数据未能写入", nullptr, int(rowsLost)),
                          QStringLiteral(":/resources/images/message.png"), QString(), -1,
                          NotifyManager::Lines::Whole);
  });
  measurementWriter.setFileLostHandler(this, [this](const results_file::Loss &loss) {
    // The writer found the loss on its own connection. The browser reads through the default
    // one: the loss is told, so that one follows without a word.
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    results_file::followIfMoved(db);
    tellResultsFileLost(loss);
  });
  // The writer makes the table; the rows that follow find it, or its failure is told.
  measurementWriter.startTable(name);
  measurementWriter.flush();
  measurementTableReady = true;
  progress.setValue(1);
  progress.close();
  // A table that could not be made is told in a box, posted from the writer's thread: only once
  // the progress is gone, so that it does not stay behind the box.
  QCoreApplication::processEvents();

  if (dataPlot) dataPlot->clearData();
  if (showMeanAction && !showMeanAction->isChecked()) showMeanAndStdv(true);
  QToolBar *toolBar = ui->mainToolBar;
  if (saveToDatabaseAction && !toolBar->actions().contains(saveToDatabaseAction))
    toolBar->insertAction(toolBar->actions().value(toolBar->actions().size() - 1), saveToDatabaseAction);
  // Saving and the mean display are exclusive: the overlay now belongs to saving.
  if (showMeanAction) showMeanAction->setChecked(false);
  OrvixSettings::instance()->setValue(appMeanStdevKey, false);
}

void OrvixMainWindow::storeTrackedMeasurement(double angleRad, double rangeMm) {
  // Tracked points have more than 1 mm; a scan without one has nothing to store.
  if (!measurementTableReady || !(rangeMm > 1.0)) return;
  measurement.stamp = measurementStampNow();
  if (measurement.serialNumber.isEmpty()) measurement.serialNumber = QStringLiteral("0000000000000000");
  measurement.angle = angleRad;
  measurement.range = rangeMm;
  insertMeasurementRecord(measurement);
}

void OrvixMainWindow::insertMeasurementRecord(const MeasurementRecord &record) { measurementWriter.post(record); }

void OrvixMainWindow::tellResultsFileLost(const results_file::Loss &loss) {
  // A file renamed within its folder by its new name alone; moved elsewhere, by its path. The
  // toast shows them whole: the name is what the user looks for.
  const QFileInfo moved(loss.movedTo);
  const QString folder = QFileInfo(QFileInfo(loss.fileName).absolutePath()).canonicalFilePath();
  const QString movedName = moved.absolutePath() == folder ? moved.fileName() : QDir::toNativeSeparators(loss.movedTo);
  const QString title = loss.movedTo.isEmpty() ? tr("数据库文件已丢失") : tr("数据库文件已移到 %1").arg(movedName);
  const QString name = QFileInfo(loss.fileName).fileName();
  QString body = loss.reopened ? tr("数据继续写入新的 %1").arg(name)
                               : tr("未能新建 %1，数据暂不保存：%2").arg(name, loss.openError);
  if (!loss.logKeptAt.isEmpty())
    body += QLatin1Char('\n') + tr("它最后的数据未能并入（%1），保存在它旁边的 %2")
                                    .arg(loss.logError, QFileInfo(loss.logKeptAt).fileName());
  notifyManager->notify(title, body, QStringLiteral(":/resources/images/message.png"), QString(), -1,
                        NotifyManager::Lines::Whole);
}

void OrvixMainWindow::onShowDataBase() {
  if (!dataBaseForm) {
    dataBaseForm = new DataBaseForm;
    connect(dataBaseForm, &DataBaseForm::resultsFileLost, this, &OrvixMainWindow::tellResultsFileLost);
    addSecondaryWindow(dataBaseForm);
  }
  // The browser reads the file: the rows stored until now are written first.
  measurementWriter.flush();
  dataBaseForm->showHistoryDataSlot();
  placement::centreOnScreen(dataBaseForm);
  dataBaseForm->show();
}

void OrvixMainWindow::onSaveDataToExcel(bool) {
  if (auto *action = qobject_cast<QAction *>(sender())) action->setChecked(false);
  if (lastScan.points.empty()) return;
  const QString fileName =
      excel_export_report::askFileName(nullptr, tr("保存数据"), QCoreApplication::applicationDirPath());
  if (fileName.isEmpty()) return;
  onExportData(lastScan, fileName);
}

void OrvixMainWindow::onExportData(LaserScan scan, QString fileName) {
  const ExportResult result = exportScanWorkbook(fileName, scan, {tr("角度"), tr("距离"), tr("信号强度")});
  excel_export_report::report(result, fileName);
}
