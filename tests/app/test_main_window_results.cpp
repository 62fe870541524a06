// The main window's results side offscreen, on a real results database: naming a table through
// the database action, the rows the scan handler stores (none while the name dialog is open), a
// lost table told once with its name and reason, a database file deleted or renamed while
// saving or under the browser (also renamed on a full disk, and gone with its folder until the
// folder is back), the serial number the rows carry, the browser and the scan workbook, and its
// name asked again before an earlier workbook is replaced.
#include "orvix_main_window.h"

#include "../dialogs/data_base_form_answers.h"
#include "../results/results_fixture.h"
#include "data_base_form.h"
#include "device_test_support.h"
#include "event_waits.h"
#include "excel_exports.h"
#include "results_table_model.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_settings.h"
#include "plot_window.h"
#include "test_environment.h"
#include "widget_lookup.h"
#include "workbook_reader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

#include <cmath>
#include <cstring>
#include <memory>

namespace {
// How long a test waits for the writer thread's rows: a loaded two-core machine writing to a
// busy disk can take several seconds for a few hundred.
constexpr int kRowsWrittenMs = 120000;

// n points over a half turn at 0.2 m.
LaserScan halfTurn(int n, uint8_t module = 0) {
  LaserScan scan;
  for (int i = 0; i < n; ++i) scan.points.push_back({float(i * M_PI / n), 0.2f, float(i)});
  scan.pointCount = n;
  scan.config.angleIncrement = float(M_PI / n);
  scan.config.scanTime = 0.04f;
  scan.moduleIndex = module;
  return scan;
}

// Types 'name' into the table-name dialog (an empty name cancels it); records its texts.
struct NameAnswer {
  QString name;
  QString title, label, prefilled;
  void operator()(QWidget *modal) {
    auto *dialog = qobject_cast<QInputDialog *>(modal);
    if (!dialog) return ModalAnswerer::accept(modal);
    title = dialog->windowTitle();
    label = dialog->labelText();
    prefilled = dialog->textValue();
    if (name.isNull()) return dialog->reject();
    dialog->setTextValue(name);
    dialog->accept();
  }
};
// Whether the "Creating database..." progress is on screen.
bool progressShown() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible()) return true;
  return false;
}

// Types the names into the name dialog in turn (the last one again after them) and answers every
// box with OK, noting what the dialog held, each box's text, and whether the progress stood
// behind a box.
struct NameDialogAnswers {
  QStringList names;
  QStringList prefilled, boxes;
  bool progressBehindBox = false;
  void operator()(QWidget *modal) {
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      boxes << box->text();
      progressBehindBox |= progressShown();
      return box->accept();
    }
    auto *dialog = qobject_cast<QInputDialog *>(modal);
    if (!dialog) return ModalAnswerer::accept(modal);
    prefilled << dialog->textValue();
    dialog->setTextValue(names.value(prefilled.size() - 1, names.last()));
    dialog->accept();
  }
};
}  // namespace

class TestMainWindowResults : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;

  OrvixMainWindow &w() { return *m_window; }
  QToolBar *toolBar() { return w().findChild<QToolBar *>(QStringLiteral("mainToolBar")); }
  // The two entries of Tools > 均值与标准差, as a user reaches them.
  QAction *meanEntry(const char *text) {
    return menuEntry(w().menus(), {QStringLiteral("工具"), QStringLiteral("均值与标准差"), QString::fromUtf8(text)});
  }
  QAction *databaseEntry() { return meanEntry("保存到数据库"); }
  QAction *showMeanEntry() { return meanEntry("显示"); }
  // The user ticks "保存到数据库" and answers the name dialog.
  NameAnswer tickDatabaseAction(const QString &name) {
    auto answer = std::make_shared<NameAnswer>();
    answer->name = name;
    ModalAnswerer answerer;
    answerer.arm([answer](QWidget *modal) { (*answer)(modal); });
    databaseEntry()->trigger();
    return *answer;
  }
  // Scans one after another, a few milliseconds apart, so that every row has a stamp of its own.
  void handleScans(int count, const LaserScan &scan) {
    for (int i = 0; i < count; ++i) {
      w().handleLaserScanData(scan, false);
      QTest::qWait(3);
    }
  }
  // The same, and the rows they stored are written (they are, off the GUI thread).
  void handleScansAndWrite(int count, const LaserScan &scan) {
    handleScans(count, scan);
    QVERIFY(w().measurementWriter.flush(kRowsWrittenMs));
  }
  QStringList toastBodies() {
    QStringList bodies;
    for (const auto &record : w().notifications()->queuedRecords()) bodies << record.body;
    for (Notify *toast : w().notifications()->shownNotifies()) bodies << toast->body();
    return bodies;
  }
  // "title | body" of every toast, waiting or shown.
  QStringList toasts() {
    QStringList texts;
    for (const auto &record : w().notifications()->queuedRecords()) texts << record.title + " | " + record.body;
    for (Notify *toast : w().notifications()->shownNotifies()) texts << toast->title() + " | " + toast->body();
    return texts;
  }
  QStringList toastsAbout(const QString &text) { return toasts().filter(text); }
  static void removeResultsFiles() {
    for (const char *name : {"laserData.db", "laserData.db-wal", "laserData.db-shm"})
      QFile::remove(QLatin1String(name));
  }

 private slots:
  void initTestCase() {
    LogCapture::install();
    // Only our own file dialog can be typed into.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY(openDefaultResultsDatabase(QStringLiteral("laserData.db")).isOpen());
  }
  void init() {
    // Back from the small file system of a test before.
    if (QSqlDatabase::database().databaseName() != QLatin1String("laserData.db"))
      QVERIFY(openDefaultResultsDatabase(QStringLiteral("laserData.db")).isOpen());
    QVERIFY(dropAllMeasurementTables());
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
    w().lidar.lidarModel.lidarName = QStringLiteral("RV7");
  }
  void cleanup() { m_window.reset(); }

  void namedTableReceivesOneRowPerTrackedScan() {
    const QString name = QStringLiteral("it's \"odd\" [x].y");
    showMeanEntry()->trigger();  // the user ticks the mean display
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/appMeanStdev"), true);
    const int buttonsBefore = toolBar()->actions().size();
    const NameAnswer asked = tickDatabaseAction(name);
    QCOMPARE(asked.title, QStringLiteral("数据库表名"));
    QCOMPARE(asked.label, QStringLiteral("表名:"));
    QCOMPARE(asked.prefilled, QStringLiteral("RV7"));

    QVERIFY(databaseEntry()->isChecked());
    QCOMPARE(results_sql::userTables(QSqlDatabase::database()), QStringList{name});
    QCOMPARE(toolBar()->actions().size(), buttonsBefore + 1);
    QCOMPARE(toolBar()->actions().indexOf(databaseEntry()), buttonsBefore - 1);  // before the last one
    QVERIFY(!showMeanEntry()->isChecked());
    QCOMPARE(OrvixSettings::instance()->value(QStringLiteral("Universal/appMeanStdev")).toBool(), false);

    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(3, halfTurn(10));
    QCOMPARE(tableRowCount(name), 3);
    QSqlQuery query(QSqlDatabase::database());
    QVERIFY(query.exec(QStringLiteral("SELECT serialnum, lidarName, angle, \"range\" FROM \"it's \"\"odd\"\" [x].y\"")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("0000000000000000"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("RV7"));
    QCOMPARE(query.value(2).toDouble(), 0.0);
    QCOMPARE(query.value(3).toDouble(), double(0.2f * 1000.0f));
    // An unfinished read keeps the connection on its snapshot: later rows would stay unseen.
    query.finish();

    // No row: a hidden module's scan, an unlocked tracking, a scan with nothing near the angle.
    handleScans(1, halfTurn(10, 1));
    w().trackAngle = 4.0f;
    handleScans(1, halfTurn(10));
    w().trackLocked = false;
    handleScansAndWrite(1, halfTurn(10));
    QCOMPARE(tableRowCount(name), 3);

    // The same name again continues the table.
    databaseEntry()->trigger();  // the user unticks saving
    tickDatabaseAction(name);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(1, halfTurn(10));
    QCOMPARE(tableRowCount(name), 4);
    QCOMPARE(toolBar()->actions().count(databaseEntry()), 1);
  }

  void cancelledOrEmptyNameStartsNothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel") << QString();
    QTest::newRow("empty") << QStringLiteral("");
  }
  void cancelledOrEmptyNameStartsNothing() {
    QFETCH(QString, answer);
    showMeanEntry()->trigger();  // the user ticks the mean display
    const int buttonsBefore = toolBar()->actions().size();
    tickDatabaseAction(answer);
    QVERIFY(!databaseEntry()->isChecked());
    QVERIFY(results_sql::userTables(QSqlDatabase::database()).isEmpty());
    QCOMPARE(toolBar()->actions().size(), buttonsBefore);
    QVERIFY(showMeanEntry()->isChecked());
  }

  void checkingFromCodeAsksNothing() {
    ModalAnswerer answerer;
    answerer.arm();
    w().createMeanAndStdvToDb(true);
    // A dialog the call opened, at once or queued behind it, has been answered by now.
    QVERIFY(deliverQueuedEvents(this));
    QCOMPARE(answerer.answeredCount(), 0);
  }

  // Rows come at scan rate; a table dropped under them is told once, not once per scan. The toast
  // names the table on its title line and gives the reason on its own line, both whole.
  void droppedTableIsToldOnce() {
    tickDatabaseAction(QStringLiteral("dropped"));
    QVERIFY(results_sql::dropTable(QSqlDatabase::database(), QStringLiteral("dropped")).isEmpty());
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(5, halfTurn(10));
    // Told from the writer's thread, through the event loop.
    // Every row is written and what it told is queued: a second toast would be posted now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(toastsAbout(QStringLiteral("dropped")), QStringList{"数据未写入表 dropped | no such table: dropped"});
    QTRY_VERIFY_WITH_TIMEOUT(!w().notifications()->shownNotifies().isEmpty(), 10000);
    Notify *toast = w().notifications()->shownNotifies().last();
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("notify-title"))->text(),
             QStringLiteral("数据未写入表 dropped"));
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("notify-body"))->text(),
             QStringLiteral("no such table: dropped"));
  }

  // A name SQLite refuses (one it reserves, or one an index of the results database holds) is
  // refused in the dialog, with SQLite's reason whole, and asked again with the refused text;
  // nothing is saved until a name is taken, and no "Creating database..." stays behind a box.
  void refusedNameIsAskedAgain_data() {
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("tables");
    const QString reserved = QStringLiteral("sqlite_master_and_a_rather_long_table_name");
    QTest::newRow("reserved") << reserved << "object name reserved for internal use: " + reserved << QStringList{"taken"};
    QTest::newRow("an index's") << "readings" << "there is already an index named readings"
                                << QStringList{"indexed", "taken"};
  }
  void refusedNameIsAskedAgain() {
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    QFETCH(QStringList, tables);
    if (tables.contains(QStringLiteral("indexed"))) {
      QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("indexed")).isEmpty());
      QSqlQuery index(QSqlDatabase::database());
      QVERIFY(index.exec(QStringLiteral("CREATE INDEX readings ON indexed (\"range\")")));
    }
    auto answers = std::make_shared<NameDialogAnswers>();
    answers->names = QStringList{refused, QStringLiteral("taken")};
    ModalAnswerer answerer;
    answerer.arm([answers](QWidget *modal) { (*answers)(modal); });
    databaseEntry()->trigger();
    QCoreApplication::sendPostedEvents();
    answerer.disarm();
    QCOMPARE(answers->prefilled, (QStringList{"RV7", refused}));
    QCOMPARE(answers->boxes, QStringList{"表名 " + refused + " 不能使用：\n" + reason});
    QVERIFY(!answers->progressBehindBox);
    QVERIFY(!progressShown());
    QVERIFY(databaseEntry()->isChecked());
    QCOMPARE(results_sql::userTables(QSqlDatabase::database()), tables);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(2, halfTurn(10));
    QCOMPARE(tableRowCount(QStringLiteral("taken")), 2);
    QCoreApplication::sendPostedEvents();
    QVERIFY(toastsAbout(QStringLiteral("数据未写入表")).isEmpty());
  }

  // A device whose identity brings no serial number (a single-channel one such as the KX31)
  // gives it in its stream's debug block, and the title shows it: so do the rows.
  void rowsCarryTheSerialNumberTheTitleShows() {
    w().lidar.lidarModel.lidarName = QStringLiteral("KX31");
    w().lidar.lidarModel.version = 1;
    tickDatabaseAction(QStringLiteral("serials"));
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    LaserScan scan = halfTurn(10);
    // Firmware 1.5 of hardware 2, all 13 debug indices, and the serial-number bytes 25..29 of
    // 2024-06-15 number 427: (16 >> 2) + 2020, 48 >> 3, 60 >> 2, and 3 * 128 + 43.
    std::memset(scan.debug.bytes, 0, sizeof scan.debug.bytes);
    scan.debug.bytes[13] = 13;
    scan.debug.bytes[17] = 0x21;
    scan.debug.bytes[18] = 5;
    const uint8_t serial[5] = {16, 48, 60, 3, 43};
    std::memcpy(scan.debug.bytes + 25, serial, 5);
    handleScansAndWrite(2, scan);
    QCOMPARE(w().windowTitle(),
             QStringLiteral("     [工作] 型号: KX31    固件版本: 1.5   硬件版本: 2   序列号: 2024061500000427"));
    QSqlQuery query(QSqlDatabase::database());
    QVERIFY(query.exec(QStringLiteral("SELECT DISTINCT serialnum FROM serials")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("2024061500000427"));
    QVERIFY(!query.next());
  }

  // The disk is full when the table is chosen: its failure is said once, whole, in a box; no row
  // toasts as if the table were there; once space is back the table is made and the rows go on,
  // with one toast that says how many were not stored.
  void tableNotMadeIsSaidAndSavingResumes() {
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    QVERIFY(openDefaultResultsDatabase(small.path(QStringLiteral("laserData.db"))).isOpen());
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("earlier")).isEmpty());
    QVERIFY(small.fill());
    auto answers = std::make_shared<NameDialogAnswers>();
    answers->names = QStringList{QStringLiteral("full2")};
    ModalAnswerer answerer;
    answerer.arm([answers](QWidget *modal) { (*answers)(modal); });
    const QStringList &boxes = answers->boxes;
    databaseEntry()->trigger();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(boxes, QStringList{"表 full2 未能创建，数据暂不保存：\ndatabase or disk is full"});
    // The box comes after the progress has gone.
    QVERIFY(!answers->progressBehindBox);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(5, halfTurn(10));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(toastsAbout(QStringLiteral("full2")).isEmpty());

    QVERIFY(small.giveSpaceBack());
    handleScansAndWrite(3, halfTurn(10));
    QCoreApplication::sendPostedEvents();
    answerer.disarm();
    QCOMPARE(toastsAbout(QStringLiteral("full2")), QStringList{"数据重新写入表 full2 | 5 行数据未能写入"});
    QCOMPARE(tableRowCount(QStringLiteral("full2")), 3);
  }

  // Two scans handled within one millisecond, as the GUI thread catches up after a stall: both
  // rows are stored, each under a stamp of its own, and no toast says a row was not written.
  void twoScansWithinOneMillisecondStoreBothRows() {
    const QString table = QStringLiteral("RV7");
    tickDatabaseAction(table);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    LogCapture::install().clear();
    int handled = 0;
    // Pairs of scans, ten milliseconds apart, until both of a pair fall within one millisecond.
    QVERIFY(QTest::qWaitFor([&] {
      const qint64 before = QDateTime::currentMSecsSinceEpoch();
      w().handleLaserScanData(halfTurn(10), false);
      w().handleLaserScanData(halfTurn(10), false);
      handled += 2;
      return QDateTime::currentMSecsSinceEpoch() == before;
    }, 20000));
    QVERIFY(w().measurementWriter.flush(kRowsWrittenMs));
    // Every row is written and what it told is queued: a toast would be posted now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tableRowCount(table), handled);
    QCOMPARE(toasts(), QStringList());
    QVERIFY(LogCapture::install().count("taken, row stored as") >= 1);
    QCOMPARE(LogCapture::install().count("UNIQUE"), 0);
  }

  // The rows not written before saving resumed are counted in the plural form their number calls
  // for: "1 rows" had no singular.
  void rowsNotWrittenAreCountedInEnglish_data() {
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("body");
    QTest::newRow("one") << 1 << "One row was not written";
    QTest::newRow("three") << 3 << "3 rows were not written";
  }
  void rowsNotWrittenAreCountedInEnglish() {
    QFETCH(int, lost);
    QFETCH(QString, body);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    QCoreApplication::installTranslator(&english);
    const QString table = QStringLiteral("counted");
    tickDatabaseAction(table);
    QVERIFY(results_sql::dropTable(QSqlDatabase::database(), table).isEmpty());
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(lost, halfTurn(10));
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    handleScansAndWrite(1, halfTurn(10));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(toastsAbout(QStringLiteral("again")), QStringList{"Rows written to counted again | " + body});
  }

  // Scans go on while the name dialog is open: none of them may try a row, neither into a table
  // without a name nor into the one chosen before. The table's one failure report stays unused.
  void noRowIsTriedWhileTheNameDialogIsOpen() {
    tickDatabaseAction(QStringLiteral("earlier"));
    databaseEntry()->trigger();  // the user unticks saving
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    LogCapture::install().clear();
    bool asked = false;
    ModalAnswerer answerer;
    answerer.arm([this, &asked](QWidget *modal) {
      auto *dialog = qobject_cast<QInputDialog *>(modal);
      if (!dialog || asked) return ModalAnswerer::accept(modal);
      asked = true;
      // The name dialog is up and saving is ticked: the scans that arrive now.
      QVERIFY(databaseEntry()->isChecked());
      for (int i = 0; i < 5; ++i) {
        w().handleLaserScanData(halfTurn(10), false);
        QTest::qWait(3);
      }
      QVERIFY(w().measurementWriter.flush(kRowsWrittenMs));
      dialog->setTextValue(QStringLiteral("later"));
      dialog->accept();
    });
    databaseEntry()->trigger();
    answerer.disarm();
    QVERIFY(asked);
    QVERIFY(w().measurementWriter.flush(kRowsWrittenMs));
    QCOMPARE(tableRowCount(QStringLiteral("earlier")), 0);
    QCOMPARE(tableRowCount(QStringLiteral("later")), 0);
    QCOMPARE(LogCapture::install().count("row not written"), 0);

    // Its first failure is still told, with a log line of its own.
    QVERIFY(results_sql::dropTable(QSqlDatabase::database(), QStringLiteral("later")).isEmpty());
    handleScansAndWrite(3, halfTurn(10));
    QTRY_COMPARE_WITH_TIMEOUT(toastsAbout(QStringLiteral("later")).size(), 1, 10000);
    QCOMPARE(LogCapture::install().count("results table later: row not written: no such table: later"), 1);
  }

  // The database file is deleted while saving ("rm dataset/laserData.db*"): one toast and one log
  // line, and every row from then on in a new file at the path, where the browser finds them.
  void deletedFileWhileSavingGoesOnIntoANewOne() {
    const QString table = QStringLiteral("saving");
    tickDatabaseAction(table);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(5, halfTurn(10));
    LogCapture::install().clear();
    removeResultsFiles();
    int afterRemoval = 0;
    QVERIFY(QTest::qWaitFor([&] {
      handleScans(1, halfTurn(10));
      ++afterRemoval;
      return !toastsAbout(QStringLiteral("数据库文件已丢失")).isEmpty();
    }, 20000));
    handleScansAndWrite(20, halfTurn(10));
    afterRemoval += 20;
    // Past the writer's next check: the new file passes it, and a second loss would be told.
    const uint64_t checks = w().measurementWriter.fileChecks();
    QVERIFY(QTest::qWaitFor([&] { return w().measurementWriter.fileChecks() > checks; }, 20000));
    handleScansAndWrite(1, halfTurn(10));
    ++afterRemoval;
    QCoreApplication::sendPostedEvents();
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件已丢失")),
             QStringList{"数据库文件已丢失 | 数据继续写入新的 laserData.db"});
    QCOMPARE(LogCapture::install().count("was deleted or replaced"), 1);
    QVERIFY(QFile::exists(QStringLiteral("laserData.db")));
    // The window's own connection followed: the table is there again, with every row since.
    QVERIFY2(tableRowCount(table) >= afterRemoval, qPrintable(QString::number(tableRowCount(table))));
    w().onShowDataBase();
    QCOMPARE(w().dataBaseForm->tableModel()->tableName(), table);
    QCOMPARE(w().dataBaseForm->tableModel()->rowCount(), tableRowCount(table));
    w().dataBaseForm->hide();
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件已丢失")).size(), 1);
  }

  // The database file is renamed while saving ("mv laserData.db archived.db" to archive it): the
  // toast says where it went, where its rows stay, and that saving goes on in a new file.
  void renamedFileWhileSavingIsToldWhereItWent() {
    const QString table = QStringLiteral("archived");
    QFile::remove(QStringLiteral("archived.db"));
    tickDatabaseAction(table);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(5, halfTurn(10));
    QVERIFY(QFile::rename(QStringLiteral("laserData.db"), QStringLiteral("archived.db")));
    QVERIFY(QTest::qWaitFor([&] {
      handleScans(1, halfTurn(10));
      return !toastsAbout(QStringLiteral("数据库文件")).isEmpty();
    }, 20000));
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件")),
             QStringList{"数据库文件已移到 archived.db | 数据继续写入新的 laserData.db"});
    QVERIFY(QFile::exists(QStringLiteral("laserData.db")));
  }

  // The folder goes while saving (a drive unplugged: a file now where the folder was, so that
  // it cannot be made): the toast says the file is lost and that no new one could be made, the
  // rows are told not written; once the folder can be made again, saving resumes by itself and
  // says how many rows were not stored.
  void folderGoneWhileSavingIsToldUntilItIsBack() {
    QVERIFY(QDir().mkpath(QStringLiteral("drive")));
    QVERIFY(openDefaultResultsDatabase(QStringLiteral("drive/laserData.db")).isOpen());
    const QString table = QStringLiteral("drive");
    tickDatabaseAction(table);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScansAndWrite(5, halfTurn(10));
    QVERIFY(QDir(QStringLiteral("drive")).removeRecursively());
    QFile inTheWay(QStringLiteral("drive"));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QVERIFY(QTest::qWaitFor([&] {
      handleScans(1, halfTurn(10));
      QCoreApplication::sendPostedEvents();
      return toasts().size() >= 2;
    }, 20000));
    QCOMPARE(toasts(), (QStringList{"数据库文件已丢失 | 未能新建 laserData.db，数据暂不保存：unable to open database file",
                                    "数据未写入表 drive | unable to open database file"}));

    QVERIFY(QFile::remove(QStringLiteral("drive")));
    QVERIFY(QTest::qWaitFor([&] {
      handleScans(1, halfTurn(10));
      QCoreApplication::sendPostedEvents();
      return !toastsAbout(QStringLiteral("数据重新写入表")).isEmpty();
    }, 20000));
    handleScansAndWrite(5, halfTurn(10));
    QCOMPARE(toastsAbout(QStringLiteral("数据重新写入表")).size(), 1);
    QVERIFY(toastsAbout(QStringLiteral("数据继续写入新的")).isEmpty());
    QVERIFY(QFileInfo(QStringLiteral("drive/laserData.db")).isFile());
    QVERIFY(tableRowCount(table) >= 5);
    QFile::remove(QStringLiteral("drive"));
  }

  // Renamed to archive it while the disk is full: the log cannot be copied into the archive; the
  // toast says so and where the log is kept, beside it, so that the archive opens whole.
  void renamedFileOnAFullDiskIsToldWhereItsLastRowsAre() {
    SmallFileSystem small(3000);
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    QVERIFY(openDefaultResultsDatabase(small.path(QStringLiteral("laserData.db"))).isOpen());
    const QString table = QStringLiteral("archived");
    tickDatabaseAction(table);
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    // More rows than the table's first page holds: the copy has to make the file longer.
    handleScansAndWrite(150, halfTurn(10));
    const int before = tableRowCount(table);
    QVERIFY(before > 0);
    QVERIFY(small.fill());
    QVERIFY(QFile::rename(small.path(QStringLiteral("laserData.db")), small.path(QStringLiteral("archived.db"))));
    QVERIFY(QTest::qWaitFor([&] {
      handleScans(1, halfTurn(10));
      QCoreApplication::sendPostedEvents();
      return !toastsAbout(QStringLiteral("数据库文件")).isEmpty();
    }, 20000));
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件")),
             QStringList{"数据库文件已移到 archived.db | 数据继续写入新的 laserData.db\n"
                         "它最后的数据未能并入（database or disk is full），保存在它旁边的 archived.db-wal"});
    QVERIFY(small.giveSpaceBack());
    QSqlDatabase archive = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("archive"));
    archive.setDatabaseName(small.path(QStringLiteral("archived.db")));
    QVERIFY(archive.open());
    QSqlQuery rows(archive);
    QVERIFY(rows.exec(QStringLiteral("PRAGMA integrity_check")) && rows.next());
    QCOMPARE(rows.value(0).toString(), QStringLiteral("ok"));
    QVERIFY(rows.exec(QStringLiteral("SELECT count(*) FROM archived")) && rows.next());
    QCOMPARE(rows.value(0).toInt(), before);
    rows.finish();
    archive.close();
    archive = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("archive"));
  }

  // The same found by the browser, when it refreshes without saving.
  void browserFindsTheRenamedFile() {
    QFile::remove(QStringLiteral("archived.db"));
    QVERIFY(fillMeasurementTable(QStringLiteral("browsed"), 3, QDateTime::currentDateTime().addSecs(-60)));
    w().onShowDataBase();
    DataBaseForm *form = w().dataBaseForm;
    QCOMPARE(form->tableModel()->rowCount(), 3);
    QVERIFY(QFile::rename(QStringLiteral("laserData.db"), QStringLiteral("archived.db")));
    form->updateDataPageSlot();
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件")),
             QStringList{"数据库文件已移到 archived.db | 数据继续写入新的 laserData.db"});
    form->hide();
  }

  // Without saving, the browser is the one to find the loss, when it refreshes: told once, and
  // it shows the new, empty file.
  void browserFindsTheDeletedFile() {
    QVERIFY(fillMeasurementTable(QStringLiteral("browsed"), 3, QDateTime::currentDateTime().addSecs(-60)));
    w().onShowDataBase();
    DataBaseForm *form = w().dataBaseForm;
    QCOMPARE(form->tableModel()->rowCount(), 3);
    LogCapture::install().clear();
    removeResultsFiles();
    form->updateDataPageSlot();
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件已丢失")).size(), 1);
    QCOMPARE(form->findChild<QComboBox *>(QStringLiteral("TableNameComboBox_P"))->count(), 0);
    QCOMPARE(form->tableModel()->rowCount(), 0);
    form->showHistoryDataSlot();
    QCOMPARE(toastsAbout(QStringLiteral("数据库文件已丢失")).size(), 1);
    QCOMPARE(LogCapture::install().count("was deleted or replaced"), 1);
    QVERIFY(results_sql::userTables(QSqlDatabase::database()).isEmpty());
    form->hide();
  }

  // Rows are written off the GUI thread; the browser shown right after still lists every one.
  void browserShowsTheRowsJustStored() {
    tickDatabaseAction(QStringLiteral("just stored"));
    w().trackLocked = true;
    w().trackAngle = 0.05f;
    handleScans(4, halfTurn(10));
    w().onShowDataBase();
    DataBaseForm *form = w().dataBaseForm;
    QCOMPARE(form->tableModel()->tableName(), QStringLiteral("just stored"));
    QCOMPARE(form->tableModel()->rowCount(), 4);
    form->hide();
  }

  void browserIsMadeOnceAndShownWithTheTables() {
    QVERIFY(fillMeasurementTable(QStringLiteral("shown"), 3, QDateTime::currentDateTime().addSecs(-60)));
    w().onShowDataBase();
    DataBaseForm *form = w().dataBaseForm;
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->tableModel()->rowCount(), 3);
    form->hide();
    w().onShowDataBase();
    QCOMPARE(w().dataBaseForm, form);
    QVERIFY(form->isVisible());
    form->hide();
  }

  void scanWorkbookHoldsTheLastScanAsReceived() {
    ModalAnswerer answerer;
    const QString typed = QDir::current().absoluteFilePath(QStringLiteral("scan"));
    answerer.arm(answerWith(QMessageBox::No, typed));
    // Nothing handled yet: no dialog at all.
    w().onSaveDataToExcel(false);
    QVERIFY(deliverQueuedEvents(this));
    QCOMPARE(answerer.answeredCount(), 0);

    LaserScan scan = halfTurn(10);
    scan.points[3].range = 0.0f;
    w().handleLaserScanData(scan, false);
    w().onSaveDataToExcel(false);
    QCOMPARE(answerer.answeredTexts().value(1), QStringLiteral("完成\n文件已经导出，是否现在打开？"));
    const WorkbookContent book = readWorkbook(typed + QStringLiteral(".xlsx"));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.rows.size(), 11);
    QCOMPARE(book.rows[0].toArray(), QJsonArray({"角度", "距离", "信号强度"}));
    QCOMPARE(book.rows[4].toArray()[1].toDouble(), 0.0);
    QCOMPARE(book.rows[2].toArray()[0].toDouble(), double(float(M_PI / 10)) * 180.0 / M_PI);
  }

  // "shift" typed over an earlier shift.xlsx: asked before it is replaced, and after a No the
  // dialog comes again; cancelled then, the earlier workbook stays byte for byte.
  void scanWorkbookNamedWithoutTheSuffixAsksBeforeReplacing() {
    const QString saved = QDir::current().absoluteFilePath(QStringLiteral("shift.xlsx"));
    LaserScan earlier = halfTurn(300);
    QVERIFY(exportScanWorkbook(saved, earlier, {QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("i")}).ok);
    QFile before(saved);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    w().handleLaserScanData(halfTurn(10), false);
    ModalAnswerer answerer;
    int fileDialogs = 0;
    answerer.arm([&](QWidget *modal) {
      if (qobject_cast<QFileDialog *>(modal) && fileDialogs++ > 0) return ModalAnswerer::reject(modal);
      answerWith(QMessageBox::No, QDir::current().absoluteFilePath(QStringLiteral("shift")))(modal);
    });
    w().onSaveDataToExcel(false);
    QCOMPARE(fileDialogs, 2);
    QCOMPARE(answerer.answeredTexts().value(1), QStringLiteral("保存数据\nshift.xlsx 已存在。\n您想要替换它吗？"));
    QFile after(saved);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), old);
  }
};

QTEST_MAIN(TestMainWindowResults)
#include "test_main_window_results.moc"
