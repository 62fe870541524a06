/*
 * Runs the results page from the chosen table name, the two date edits and the search fields,
 * whose changes end in a filter handed to the model and a select(). showHistoryDataSlot() rebuilds
 * the whole page and ends in updateDataPageSlot(), which in turn goes back to it when the file was
 * lost. The model is null until the first refresh and again while a table is being dropped, so the
 * actions test it before use. Chart and workbook are filled from that same model, so they follow
 * the filter in force.
 */
#include "data_base_form.h"

#include "data_plot.h"
#include "excel_export_report.h"
#include "excel_exports.h"
#include "results_file.h"
#include "results_table_model.h"
#include "results_sql.h"
#include "ui_data_base_form.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSqlDatabase>

#include <set>

// The plot gets no parent because it opens as a window of its own; the destructor therefore has to
// delete it.
DataBaseForm::DataBaseForm(QWidget *parent) : QWidget(parent), ui(new Ui_DataBaseForm), plot(new DataPlot) {
  ui->setupUi(this);
  setWindowModality(Qt::ApplicationModal);
}

DataBaseForm::~DataBaseForm() {
  delete plot;
  delete ui;
}

// True only for Same: callers must then drop what they hold from the page, as names and rows read
// earlier may not exist in the file now connected.
bool DataBaseForm::resultsFileStays() {
  QSqlDatabase db = QSqlDatabase::database();
  results_file::Loss loss;
  const results_file::Check check = results_file::followIfMoved(db, &loss);
  if (check == results_file::Check::Lost) emit resultsFileLost(loss);
  return check == results_file::Check::Same;
}

// The check's result is not needed here, since the page is rebuilt whichever file is connected.
// Setting the edits may already refresh through their slots; the call at the end covers the case
// where no value changed.
void DataBaseForm::showHistoryDataSlot() {
  resultsFileStays();
  const QSqlDatabase db = QSqlDatabase::database();
  ui->TableNameComboBox_P->clear();
  const QStringList tables = results_sql::userTables(db);
  ui->TableNameComboBox_P->addItems(tables);

  // The previous showing's limits would clamp the new range; each edit's slot sets them anew.
  ui->startDateTimeEdit_P->clearMaximumDateTime();
  ui->endDateTimeEdit_P->clearMinimumDateTime();
  // The range opens at the first table's earliest record, or at the present moment when there is
  // no table or no valid stamp.
  QDateTime start = tables.isEmpty() ? QDateTime() : results_sql::earliestStamp(db, tables.first());
  if (!start.isValid()) start = QDateTime::currentDateTime();
  ui->startDateTimeEdit_P->setDateTime(start);
  ui->endDateTimeEdit_P->setDateTime(QDateTime::currentDateTime());
  updateDataPageSlot();
}

void DataBaseForm::updateDataPageSlot() {
  // The list of tables was the lost file's.
  if (!resultsFileStays()) return showHistoryDataSlot();
  const QString table = ui->TableNameComboBox_P->currentText();
  // A model serves one table and is replaced only when the name differs; otherwise just filter and
  // rows are renewed. The view does not delete its former selection model on setModel(), so that
  // is fetched beforehand and deleted here, and both old objects go only after the view has
  // switched to the new model.
  if (!model || model->tableName() != table) {
    ResultsTableModel *old = model;
    QItemSelectionModel *oldSelection = ui->lidarListTableView_P->selectionModel();
    model = new ResultsTableModel(QLatin1String(QSqlDatabase::defaultConnection), this);
    model->setTable(table);
    ui->lidarListTableView_P->setModel(model);
    delete oldSelection;
    delete old;
    const QStringList headers = {tr("时间"), tr("序列号"), tr("雷达名"), tr("角度"), tr("距离")};
    for (int i = 0; i < headers.size(); ++i) model->setHeaderData(i, Qt::Horizontal, headers[i]);
  }
  // The time range is handed over alone, without the search texts, just as a search hands over its
  // prefix without the range.
  model->setFilter(ResultsFilter::timeRange(ui->startDateTimeEdit_P->dateTime(), ui->endDateTimeEdit_P->dateTime()));
  model->select();
  QHeaderView *header = ui->lidarListTableView_P->horizontalHeader();
  header->setStretchLastSection(true);
  // Applied at each refresh, so widths the user dragged for these two columns return to 250 and
  // 150.
  ui->lidarListTableView_P->setColumnWidth(0, 250);
  ui->lidarListTableView_P->setColumnWidth(1, 150);
}

// The start becomes the end's lower limit, and the end's slot sets the start's upper limit, so
// neither edit can turn the range around.
void DataBaseForm::on_startDateTimeEdit_P_dateTimeChanged(const QDateTime &dateTime) {
  ui->endDateTimeEdit_P->setMinimumDateTime(dateTime);
  updateDataPageSlot();
}

void DataBaseForm::on_endDateTimeEdit_P_dateTimeChanged(const QDateTime &dateTime) {
  ui->startDateTimeEdit_P->setMaximumDateTime(dateTime);
  updateDataPageSlot();
}

// Column is the database's own column name, not the translated header.
void DataBaseForm::applyPrefixFilter(const QString &column, const QString &text) {
  if (!resultsFileStays()) return showHistoryDataSlot();
  if (!model) return;
  model->setFilter(ResultsFilter::startsWith(column, text));
  model->select();
}

void DataBaseForm::on_searchLidarNamelineEdit_textChanged(const QString &text) {
  applyPrefixFilter(QStringLiteral("lidarName"), text);
}

void DataBaseForm::on_searchSNlineEdit_textChanged(const QString &text) {
  applyPrefixFilter(QStringLiteral("serialnum"), text);
}

void DataBaseForm::on_TableNameComboBox_P_currentTextChanged(const QString &) { updateDataPageSlot(); }

void DataBaseForm::on_TableNameComboBox_P_timeoutClicked() {
  const QString table = ui->TableNameComboBox_P->currentText();
  if (table.isEmpty()) return;
  // The box runs an event loop and may stay open for long, so the file is checked after the
  // answer; a check made before it could be outdated by then.
  if (QMessageBox::information(this, tr("删除表"), tr("是否删除当前表？"), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) != QMessageBox::Yes)
    return;
  // The table shown was the lost file's.
  if (!resultsFileStays()) return showHistoryDataSlot();
  // View and model let go of the table before it is dropped. The null pointer makes the next
  // refresh build a new model, even for a table of the same name.
  if (model) {
    model->clear();
    QItemSelectionModel *oldSelection = ui->lidarListTableView_P->selectionModel();
    ui->lidarListTableView_P->setModel(nullptr);
    delete oldSelection;
    delete model;
    model = nullptr;
  }
  results_sql::dropTable(QSqlDatabase::database(), table);
  showHistoryDataSlot();
}

// Without a model the series is empty and the window opens with a cleared chart. Seconds and
// ranges are read by one index, so both lists must be equally long.
void DataBaseForm::on_exportToGraph_clicked() {
  plot->clearData();
  const RangeSeries series = model ? rangeSeriesOf(*model) : RangeSeries();
  for (int i = 0; i < series.seconds.size(); ++i) plot->onUpdateData(series.seconds[i], series.ranges[i]);
  if (!series.title.isEmpty()) plot->onUpdateTitleName(series.title);
  plot->replotData();
  plot->show();
}

void DataBaseForm::on_DeleteBtn_clicked() {
  if (!model) return;
  const QModelIndexList selected = ui->lidarListTableView_P->selectionModel()->selectedIndexes();
  // With nothing selected the button merely reloads the rows.
  if (selected.isEmpty()) {
    if (!resultsFileStays()) return showHistoryDataSlot();
    model->select();
    return;
  }
  if (QMessageBox::information(this, tr("删除行"), tr("是否删除当前行？"), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) != QMessageBox::Yes)
    return;
  // The rows chosen were the lost file's.
  if (!resultsFileStays()) return showHistoryDataSlot();
  // The selection lists cells, not rows, so a row counts through its cell in column 0: cells
  // (3,0), (3,1) and (5,0) give rows 3 and 5. The set hands them over ascending and without
  // duplicates. One invalid index abandons the deletion before any row is touched.
  std::set<int> rows;
  for (const QModelIndex &index : selected) {
    if (!index.isValid()) return;
    if (index.column() == 0) rows.insert(index.row());
  }
  model->deleteRows(QList<int>(rows.begin(), rows.end()));
}

void DataBaseForm::on_exportToExcelBtn_P_clicked() {
  if (!model) return;
  const QString fileName = excel_export_report::askFileName(this, tr("导出"), QStringLiteral("."));
  if (fileName.isEmpty()) return;
  exportToFile(fileName);
}

void DataBaseForm::exportToFile(const QString &fileName) {
  if (!model) return;
  QStringList headers;
  for (int column = 0; column < model->columnCount(); ++column)
    headers << model->headerData(column, Qt::Horizontal).toString();
  int row = 0;
  // The exporter pulls one row per call, and the counter outlives the calls because it is captured
  // by reference. With three rows, calls one to three return true and a fourth returns false,
  // which ends the data.
  const ExportResult result = exportTableWorkbook(fileName, headers, [this, &row](RowCells &cells) {
    if (row >= model->rowCount()) return false;
    cells = {model->rowCells(row++), model->columnCount()};
    return true;
  });
  excel_export_report::report(result, fileName);
}
