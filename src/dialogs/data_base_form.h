#pragma once
// The results browser: lists the measurement tables of the results database, shows one of them
// narrowed by a time range, a lidar-name prefix or a serial-number prefix, deletes rows, drops
// the table, plots its ranges in a chart window of its own and exports it to Excel. It works on
// the application's default connection, which the main window's inserts share; it keeps no
// statement open there between two refreshes. Whatever reads or writes the database first checks
// that the connection's file is still the one at its path: one deleted or replaced under it is
// left for the file now there (the page is rebuilt from it, and the action that found the loss
// does nothing more), and resultsFileLost() tells of the loss (once per loss, whoever finds it
// first). A connection of a lost file must not be used: it could reach the new file's log.

#include "results_file.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class DataPlot;
class ResultsTableModel;
class Ui_DataBaseForm;

class DataBaseForm : public QWidget {
  Q_OBJECT
 public:
  explicit DataBaseForm(QWidget *parent = nullptr);
  ~DataBaseForm() override;

  ResultsTableModel *tableModel() const { return model; }
  DataPlot *graph() const { return plot; }
  // Writes the shown rows to the workbook and tells the user; the export button asks for the
  // name first.
  void exportToFile(const QString &fileName);

 public slots:
  void showHistoryDataSlot();
  void updateDataPageSlot();

 signals:
  // What became of the lost file (where it lies now when it was renamed, whether a new one was
  // made at its path).
  void resultsFileLost(const results_file::Loss &loss);

 private slots:
  void on_startDateTimeEdit_P_dateTimeChanged(const QDateTime &dateTime);
  void on_endDateTimeEdit_P_dateTimeChanged(const QDateTime &dateTime);
  void on_searchLidarNamelineEdit_textChanged(const QString &text);
  void on_searchSNlineEdit_textChanged(const QString &text);
  void on_TableNameComboBox_P_currentTextChanged(const QString &text);
  void on_TableNameComboBox_P_timeoutClicked();
  void on_exportToGraph_clicked();
  void on_DeleteBtn_clicked();
  void on_exportToExcelBtn_P_clicked();

 private:
  void applyPrefixFilter(const QString &column, const QString &text);
  // False when the connection's file had gone and the connection now works on the one at its path.
  bool resultsFileStays();

  Ui_DataBaseForm *ui;
  ResultsTableModel *model = nullptr;
  DataPlot *plot;
};
