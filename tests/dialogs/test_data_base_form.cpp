// The results browser offscreen on a real results database: the table list and default time
// range, the filters, deleting rows and dropping tables behind their questions, the graph and
// the Excel export with its boxes, over more rows than a model reads in one chunk.
#include "data_base_form.h"

#include "../results/results_fixture.h"
#include "data_base_form_answers.h"
#include "data_plot.h"
#include "excel_exports.h"
#include "event_waits.h"
#include "qcom_check_box.h"
#include "results_sql.h"
#include "results_table_model.h"
#include "test_environment.h"
#include "widget_lookup.h"
#include "workbook_reader.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <qcustomplot.h>

#include <memory>

// The browser's form widgets, found by their object names.
struct FormWidgets {
  // Looks each widget up once and keeps plain pointers; the form goes on owning them, so an
  // instance must not be used after its form is gone. A temporary such as
  // FormWidgets(&form).DeleteBtn is fine, since only the pointer is taken out of it.
  explicit FormWidgets(QWidget *form)
      : TableNameComboBox_P(child<QComCheckBox>(form, "TableNameComboBox_P")),
        startDateTimeEdit_P(child<QDateTimeEdit>(form, "startDateTimeEdit_P")),
        endDateTimeEdit_P(child<QDateTimeEdit>(form, "endDateTimeEdit_P")),
        searchLidarNamelineEdit(child<QLineEdit>(form, "searchLidarNamelineEdit")),
        searchSNlineEdit(child<QLineEdit>(form, "searchSNlineEdit")),
        lidarListTableView_P(child<QTableView>(form, "lidarListTableView_P")),
        exportToGraph(child<QPushButton>(form, "exportToGraph")),
        exportToExcelBtn_P(child<QPushButton>(form, "exportToExcelBtn_P")),
        DeleteBtn(child<QPushButton>(form, "DeleteBtn")) {}
  QComCheckBox *TableNameComboBox_P;
  QDateTimeEdit *startDateTimeEdit_P;
  QDateTimeEdit *endDateTimeEdit_P;
  QLineEdit *searchLidarNamelineEdit;
  QLineEdit *searchSNlineEdit;
  QTableView *lidarListTableView_P;
  QPushButton *exportToGraph;
  QPushButton *exportToExcelBtn_P;
  QPushButton *DeleteBtn;
};

// Each test fills its tables first, then builds a form and calls showHistoryDataSlot(), which
// reads the table list and sets the time range. Rows written after that call would not be counted
// on by the checks. Tests that expect a box arm a ModalAnswerer before the step that opens it.
class TestDataBaseForm : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> env;
  // One day back, so that the rows lie before the end edit, which stands at the present moment.
  // The 250 ms are there to show what happens to a fraction of a second: the start edit has whole
  // seconds only.
  const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0, 0, 250));

  // Keeps the order of the box, so a comparison with the result checks the order of the tables as
  // well as their names.
  static QStringList comboItems(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // Takes the first text item among the plot's items as the title; a plot without one gives an
  // empty string.
  static QString titleOf(DataPlot *plot) {
    for (int i = 0; i < plot->plot()->itemCount(); ++i)
      if (auto *text = qobject_cast<QCPItemText *>(plot->plot()->item(i))) return text->text();
    return QString();
  }

 private slots:
  void initTestCase() {
    // A desktop's own file dialog (a platform theme named in the environment) is no widget of
    // ours: nothing here could type into it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Held by a member, so the environment outlives the test functions and goes only with the test
    // object.
    env = std::make_unique<TestEnvironment>();
    QVERIFY(openDefaultResultsDatabase().isOpen());
  }
  // Runs before each test function and each of its data rows. fillMeasurementTable() adds to a
  // table that is already there, so without this the second data row would find the first one's
  // rows as well.
  void init() { QVERIFY(dropAllMeasurementTables()); }

  void emptyDatabaseShowsAnEmptyPage() {
    DataBaseForm form;
    ModalAnswerer answerer;
    // No box is expected here. The answerer is armed all the same, so that one which did open
    // would be closed and counted instead of holding up the test.
    answerer.arm(answerWith(QMessageBox::Yes));
    form.showHistoryDataSlot();
    const FormWidgets widgets(&form);
    const FormWidgets *ui = &widgets;
    QCOMPARE(ui->TableNameComboBox_P->count(), 0);
    // With no row to start from, both edits stand at the present time; the minute allows for the
    // time the test itself takes.
    QVERIFY(qAbs(ui->startDateTimeEdit_P->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(qAbs(ui->endDateTimeEdit_P->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(form.tableModel());
    QCOMPARE(form.tableModel()->rowCount(), 0);
    ui->DeleteBtn->click();
    // The signal of the long press is emitted directly, so no mouse press has to be held for its
    // duration.
    emit ui->TableNameComboBox_P->timeoutClicked();
    // A dialog the press or the long press opened, at once or queued behind them, has been
    // answered by now.
    QVERIFY(deliverQueuedEvents(this));
    QCOMPARE(answerer.answeredCount(), 0);
  }

  void showingListsTablesAndStartsAtTheEarliestRow() {
    // The name has a dot, a blank, double quotes and brackets, which break an SQL statement that
    // does not quote it properly. It is also the first table, so its rows are the ones loaded at
    // the start.
    QVERIFY(fillMeasurementTable(QStringLiteral("a.b \"c\" [d]"), 300, yesterday));
    QVERIFY(fillMeasurementTable(QStringLiteral("second"), 3, yesterday.addDays(-1)));
    DataBaseForm form;
    form.showHistoryDataSlot();
    const FormWidgets widgets(&form);
    const FormWidgets *ui = &widgets;
    QCOMPARE(comboItems(ui->TableNameComboBox_P), QStringList({"a.b \"c\" [d]", "second"}));
    // The earliest row of the first table, its milliseconds dropped by the filter: it is shown.
    QCOMPARE(ui->startDateTimeEdit_P->dateTime().toSecsSinceEpoch(), yesterday.toSecsSinceEpoch());
    QVERIFY(qAbs(ui->endDateTimeEdit_P->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
    // Each edit limits the other, so the range cannot be turned round: the end cannot go before
    // the start, nor the start past the end.
    QCOMPARE(ui->endDateTimeEdit_P->minimumDateTime(), ui->startDateTimeEdit_P->dateTime());
    QCOMPARE(ui->startDateTimeEdit_P->maximumDateTime(), ui->endDateTimeEdit_P->dateTime());
    QCOMPARE(ui->lidarListTableView_P->model()->rowCount(), 300);
    QCOMPARE(ui->lidarListTableView_P->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("距离"));
    QCOMPARE(ui->lidarListTableView_P->columnWidth(0), 250);

    // The second table's rows are older than the start edit: moving it back shows them.
    ui->TableNameComboBox_P->setCurrentIndex(1);
    QCOMPARE(form.tableModel()->rowCount(), 0);
    ui->startDateTimeEdit_P->setDateTime(yesterday.addDays(-2));
    QCOMPARE(form.tableModel()->rowCount(), 3);
  }

  void typedPrefixesNarrowTheRowsUntilTheNextRefresh() {
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("mixed")).isEmpty());
    MeasurementTableWriter writer;
    int ms = 0;
    for (const char *name : {"RV7", "rv7", "R_7", "RX7", "KV"}) {
      // The counter gives each row its own time and serial number: "RV7" gets 1%1, "rv7" 1%2,
      // "R_7" 1%3, "RX7" 1%4 and "KV" 1%5.
      ++ms;
      writer.insert(measurementRow(QStringLiteral("mixed"), yesterday.addMSecs(ms), QString::fromUtf8(name), 1,
                                   QStringLiteral("1%") + QString::number(ms)));
    }
    DataBaseForm form;
    form.showHistoryDataSlot();
    const FormWidgets widgets(&form);
    const FormWidgets *ui = &widgets;
    // Typed key by key, so the filter follows the text as it grows. "rv" finds both "RV7" and
    // "rv7": case does not count.
    QTest::keyClicks(ui->searchLidarNamelineEdit, QStringLiteral("rv"));
    QCOMPARE(form.tableModel()->rowCount(), 2);
    // The underscore has to be taken literally. As an SQL LIKE wildcard it would stand for any one
    // character, and "R_" would find RV7, rv7, R_7 and RX7, four rows instead of one.
    ui->searchLidarNamelineEdit->setText(QStringLiteral("R_"));
    QCOMPARE(form.tableModel()->rowCount(), 1);
    // The name field still holds "R_" at this point; the third row, R_7 with serial 1%3, fits both
    // fields.
    ui->searchSNlineEdit->setText(QStringLiteral("1%3"));
    QCOMPARE(form.tableModel()->rowCount(), 1);
    QCOMPARE(form.tableModel()->value(0, 2).toString(), QStringLiteral("R_7"));
    // A time-range refresh replaces the prefix filter; the typed text stays where it is.
    ui->endDateTimeEdit_P->setDateTime(ui->endDateTimeEdit_P->dateTime().addSecs(1));
    QCOMPARE(form.tableModel()->rowCount(), 5);
    QCOMPARE(ui->searchSNlineEdit->text(), QStringLiteral("1%3"));
  }

  // The rows' distances count up from 1000, so the three rows are 1000, 1001 and 1002, and they
  // serve to tell which row has gone.
  void deleteAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("ranges");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList({"1000", "1002"});
    QTest::newRow("no") << int(QMessageBox::No) << QStringList({"1000", "1001", "1002"});
  }
  void deleteAsksFirst() {
    QFETCH(int, answer);
    QFETCH(QStringList, ranges);
    QVERIFY(fillMeasurementTable(QStringLiteral("three"), 3, yesterday));
    DataBaseForm form;
    form.showHistoryDataSlot();
    ModalAnswerer answerer;
    // Armed before the click, because the checks follow directly after it and the question must
    // have been answered by then.
    answerer.arm(answerWith(QMessageBox::StandardButton(answer)));
    // The middle row, 1001, is selected, so that deleting the first or the last row by mistake
    // would show in the list of what is left.
    FormWidgets(&form).lidarListTableView_P->selectRow(1);
    FormWidgets(&form).DeleteBtn->click();
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("删除行\n是否删除当前行？")});
    QStringList shown;
    for (int row = 0; row < form.tableModel()->rowCount(); ++row) shown << form.tableModel()->value(row, 4).toString();
    QCOMPARE(shown, ranges);
    // Counts the table's rows apart from the form's model, so a row that vanished from the view
    // only would not pass for a deleted one.
    QCOMPARE(tableRowCount(QStringLiteral("three")), ranges.size());
  }

  void longRightPressDropsTheTableAfterAsking_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{"kept"};
    QTest::newRow("no") << int(QMessageBox::No) << QStringList({"gone?", "kept"});
  }
  void longRightPressDropsTheTableAfterAsking() {
    QFETCH(int, answer);
    QFETCH(QStringList, tables);
    // The question mark is a placeholder in a prepared SQL statement unless the name is quoted.
    // This table is listed first and is therefore the current one when the long press comes.
    QVERIFY(fillMeasurementTable(QStringLiteral("gone?"), 2, yesterday));
    QVERIFY(fillMeasurementTable(QStringLiteral("kept"), 2, yesterday));
    DataBaseForm form;
    form.showHistoryDataSlot();
    ModalAnswerer answerer;
    answerer.arm(answerWith(QMessageBox::StandardButton(answer)));
    emit FormWidgets(&form).TableNameComboBox_P->timeoutClicked();
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("删除表\n是否删除当前表？")});
    QCOMPARE(results_sql::userTables(QSqlDatabase::database()), tables);
    QCOMPARE(comboItems(FormWidgets(&form).TableNameComboBox_P), tables);
    // Two rows either way: after a Yes the form has moved on to "kept", after a No it still shows
    // "gone?", and both were filled with two.
    QCOMPARE(form.tableModel()->rowCount(), 2);
  }

  void graphTakesEveryShownRow() {
    QVERIFY(fillMeasurementTable(QStringLiteral("graph"), 300, yesterday));
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("empty")).isEmpty());
    DataBaseForm form;
    form.showHistoryDataSlot();
    FormWidgets(&form).exportToGraph->click();
    QCOMPARE(form.graph()->rangeCount(), 300);
    // The last of 300 rows has the distance 1000 + 299 = 1299, so the maximum shows that the graph
    // reached the end of the table and not just the rows loaded first.
    QCOMPARE(form.graph()->maximum(), 1299.0);
    QCOMPARE(titleOf(form.graph()), QStringLiteral("RV7"));
    QVERIFY(form.graph()->isVisible());

    // An empty table must clear the points of the graph before it, and the graph is shown all the
    // same.
    FormWidgets(&form).TableNameComboBox_P->setCurrentIndex(1);
    FormWidgets(&form).exportToGraph->click();
    QCOMPARE(form.graph()->rangeCount(), 0);
    QVERIFY(form.graph()->isVisible());
    form.graph()->hide();
  }

  void exportWritesTheShownRowsAndOffersToOpenThem_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("opened");
    QTest::newRow("open") << int(QMessageBox::Yes) << 1;
    QTest::newRow("leave") << int(QMessageBox::No) << 0;
  }
  void exportWritesTheShownRowsAndOffersToOpenThem() {
    QFETCH(int, answer);
    QFETCH(int, opened);
    QVERIFY(fillMeasurementTable(QStringLiteral("export"), 300, yesterday));
    // These two rows are three days older, and the start edit goes back to the earliest row, so
    // the time range takes in all 302. Only the name filter "rv" keeps them out of the workbook.
    QVERIFY(fillMeasurementTable(QStringLiteral("export"), 2, yesterday.addDays(-3), QStringLiteral("KV")));
    DataBaseForm form;
    form.showHistoryDataSlot();
    FormWidgets(&form).searchLidarNamelineEdit->setText(QStringLiteral("rv"));
    ModalAnswerer answerer;
    answerer.arm(answerWith(QMessageBox::StandardButton(answer)));
    // Must exist before the export, which opens the file from within exportToFile() when the box
    // is answered with Yes.
    UrlRecorder urls;
    // A name a hand-made "file:///" URL would break: a blank, a '#' and a '%'.
    const QString fileName = QDir::current().absoluteFilePath(QStringLiteral("run #1 100%.xlsx"));
    form.exportToFile(fileName);
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("完成\n文件已经导出，是否现在打开？")});
    QCOMPARE(urls.opened.size(), opened);
    if (opened) QCOMPARE(urls.opened.first(), QUrl::fromLocalFile(fileName));

    const WorkbookContent book = readWorkbook(fileName);
    QVERIFY2(book.ok, qPrintable(book.error));
    // The header and 300 data rows make 301, so the last data row has index 300.
    QCOMPARE(book.rows.size(), 301);  // the filter's rows only, all of them
    QCOMPARE(book.rows[0].toArray(), QJsonArray({"时间", "序列号", "雷达名", "角度", "距离"}));
    QCOMPARE(book.rows[300].toArray()[4].toDouble(), 1299.0);
  }

  // The dialog's name field takes the focus at a moment of its own after the dialog shows; a
  // name given before and one given after must both be taken, or the dialog never closes.
  void exportButtonAsksForTheNameAndKeepsAnUpperCaseSuffix_data() {
    QTest::addColumn<bool>("afterFocus");
    QTest::newRow("answered at once") << false;
    QTest::newRow("answered after the name field took the focus") << true;
  }
  void exportButtonAsksForTheNameAndKeepsAnUpperCaseSuffix() {
    QFETCH(bool, afterFocus);
    QVERIFY(fillMeasurementTable(QStringLiteral("named"), 3, yesterday));
    DataBaseForm form;
    form.showHistoryDataSlot();
    ModalAnswerer answerer;
    const QString fileName = QDir::current().absoluteFilePath(QStringLiteral("upper.XLSX"));
    // init() drops tables, not files. The workbook of the data row before would make the file
    // dialog ask about replacing it, and that would add a third entry to the answered boxes.
    QFile::remove(fileName);
    // One answer serves both dialogs: the file dialog gets the name, the box after the export gets
    // No.
    const ModalAnswerer::Answer answer = answerWith(QMessageBox::No, fileName);
    bool nameFieldHadFocus = false;
    answerer.arm([&](QWidget *modal) {
      auto *name = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      // The wait runs the event loop while the dialog is open, so the focus can arrive. If it does
      // not within 10 seconds the flag stays false and the check after the click fails, rather
      // than the case passing untested.
      if (afterFocus && name) nameFieldHadFocus = QTest::qWaitFor([name] { return name->hasFocus(); }, 10000);
      answer(modal);
    });
    FormWidgets(&form).exportToExcelBtn_P->click();
    if (afterFocus) QVERIFY(nameFieldHadFocus);
    QCOMPARE(answerer.answeredTexts(), QStringList({QStringLiteral("导出"), QStringLiteral("完成\n文件已经导出，是否现在打开？")}));
    QVERIFY(QFileInfo(fileName).isFile());
    // The suffix has to be recognised whatever its case; otherwise the file would be called
    // "upper.XLSX.xlsx".
    QVERIFY(!QFileInfo::exists(fileName + QStringLiteral(".xlsx")));
    QCOMPARE(readWorkbook(fileName).rows.size(), 4);
  }

  // A name typed without ".xlsx" over a workbook of that name: the export asks as the dialog
  // asks of a full name, and a No shows the dialog again and leaves the workbook byte for byte;
  // a Yes replaces it. A full name is asked about by the dialog itself, once.
  void exportOverAWorkbookAsksWhateverTheTypedName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace");
    QTest::newRow("without the suffix, kept") << "kx31" << false;
    QTest::newRow("without the suffix, replaced") << "kx31" << true;
    QTest::newRow("another suffix, kept") << "kx31.xls" << false;
    QTest::newRow("the full name, replaced") << "kx31.xlsx" << true;
  }
  void exportOverAWorkbookAsksWhateverTheTypedName() {
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QVERIFY(fillMeasurementTable(QStringLiteral("KX31"), 3, yesterday, QStringLiteral("KX31")));
    // The name the export really writes to, which differs from the typed one when that lacks the
    // suffix. The earlier workbook has to lie there for the question to come up.
    const QString saved = QDir::current().absoluteFilePath(withXlsxSuffix(typed));
    // The workbook there before: 8000 rows of another export.
    QVector<QVector<QVariant>> earlier;
    for (int i = 0; i < 8000; ++i) earlier.append(QVector<QVariant>{double(i)});
    int next = 0;
    // The export asks for one row at a time until the callback returns false. Each row is handed
    // over as a pointer and a cell count of 1, so "earlier" must stay alive and unchanged until
    // the call returns.
    QVERIFY(exportTableWorkbook(saved, {QStringLiteral("n")}, [&](RowCells &cells) {
              if (next >= earlier.size()) return false;
              cells = {earlier[next].constData(), 1};
              ++next;
              return true;
            }).ok);
    QFile before(saved);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    DataBaseForm form;
    form.showHistoryDataSlot();
    ModalAnswerer answerer;
    int fileDialogs = 0;
    QStringList questions;
    answerer.arm([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      // The question about replacing is known by the file name in its text, whether the dialog or
      // the export asks it. The box after a finished export falls through to the No further down.
      if (box && box->text().contains(QFileInfo(saved).fileName())) {
        questions << box->text();
        return answerWith(replace ? QMessageBox::Yes : QMessageBox::No)(modal);
      }
      auto *dialog = qobject_cast<QFileDialog *>(modal);
      if (!dialog) return answerWith(QMessageBox::No)(modal);
      // The dialog again after a No: cancelled.
      if (fileDialogs++ > 0) return dialog->reject();
      dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QDir::current().absoluteFilePath(typed));
      // Queued: the dialog's own question comes inside its accept, and is answered after this.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    UrlRecorder urls;
    FormWidgets(&form).exportToExcelBtn_P->click();
    // Exactly one question in each case: a full name that the dialog has asked about must not be
    // asked about again by the export.
    QCOMPARE(questions.size(), 1);
    // A Yes ends with the first dialog. A No brings up a second, which the answerer cancels, so
    // the count is 2.
    QCOMPARE(fileDialogs, replace ? 1 : 2);
    QFile after(saved);
    QVERIFY(after.open(QIODevice::ReadOnly));
    if (replace) {
      QCOMPARE(readWorkbook(saved).rows.size(), 4);
    } else {
      QCOMPARE(after.readAll(), old);
      // After a No there must be no file under the bare typed name either, such as "kx31" beside
      // "kx31.xlsx". A typed name that already is the full one is exempt, as the earlier workbook
      // bears it.
      QVERIFY(!QFileInfo::exists(QDir::current().absoluteFilePath(typed)) || typed == withXlsxSuffix(typed));
    }
    QFile::remove(saved);
  }

  void unwritableFileGivesTheFailureBox() {
    QVERIFY(fillMeasurementTable(QStringLiteral("fails"), 3, yesterday));
    DataBaseForm form;
    form.showHistoryDataSlot();
    ModalAnswerer answerer;
    QString details;
    answerer.arm([&details](QWidget *modal) {
      // Read before the box is answered, while it is still open; the answered texts hold its title
      // and main text but not these details.
      if (auto *box = qobject_cast<QMessageBox *>(modal)) details = box->informativeText();
      answerWith(QMessageBox::Yes)(modal);
    });
    UrlRecorder urls;
    form.exportToFile(QStringLiteral("no/such/folder/out.xlsx"));
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("失败\n文件导出失败!!!")});
    // Which file, and the system's reason.
    QCOMPARE(details, QStringLiteral("no/such/folder/out.xlsx\nNo such file or directory"));
    // The box was answered as with Yes, and still nothing may be opened, since no file was
    // written.
    QVERIFY(urls.opened.isEmpty());
  }
};

QTEST_MAIN(TestDataBaseForm)
#include "test_data_base_form.moc"
