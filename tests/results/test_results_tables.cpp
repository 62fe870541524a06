// The measurement tables on a real SQLite file: names that are no plain identifiers, the insert
// and its failure reports, the stamp text, the browser model's filters, deletion and reading
// every row.
#include "measurement_stamp.h"
#include "measurement_table.h"
#include "results_fixture.h"
#include "results_sql.h"
#include "results_table_model.h"
#include "test_environment.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <ctime>
#include <memory>
#include <utility>

namespace {
// What 'work' returns with the process's time zone set to Berlin's, whose summer time begins on
// 2024-03-31 and ends on 2024-10-27; the zone it had is set again after.
template <typename Work>
auto inBerlin(Work work) {
  const QByteArray zone = qgetenv("TZ");
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const auto result = work();
  if (hadZone)
    qputenv("TZ", zone);
  else
    qunsetenv("TZ");
  tzset();
  return result;
}
}  // namespace

class TestResultsTables : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> env;
  const QDateTime noon = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0));

  static QStringList column(const ResultsTableModel &model, int index) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) values << model.value(row, index).toString();
    return values;
  }

 private slots:
  void initTestCase() {
    env = std::make_unique<TestEnvironment>();
    QVERIFY(openDefaultResultsDatabase().isOpen());
  }
  void init() { QVERIFY(dropAllMeasurementTables()); }

  void oddTableNamesStayOneTable_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "my table";
    QTest::newRow("double quote") << "a\"b";
    QTest::newRow("quoted whole") << "\"RV7\"";
    QTest::newRow("dots") << "site.rv7.1";
    QTest::newRow("brackets") << "[rv7]";
    QTest::newRow("single quote") << "it's";
    QTest::newRow("statement inside") << "x\"; DROP TABLE keep; --";
    QTest::newRow("non-ASCII") << "测量 表";
  }
  void oddTableNamesStayOneTable() {
    QFETCH(QString, name);
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, QStringLiteral("keep")).isEmpty());
    QCOMPARE(createMeasurementTable(db, name), QString());
    QCOMPARE(results_sql::userTables(db), QStringList({QStringLiteral("keep"), name}));

    MeasurementTableWriter writer;
    QCOMPARE(writer.insert(measurementRow(name, noon, QStringLiteral("RV7"), 1234.5)),
             MeasurementTableWriter::Result::Written);
    // Creating it again keeps its rows, and the next rows are appended.
    QCOMPARE(createMeasurementTable(db, name), QString());
    QCOMPARE(writer.insert(measurementRow(name, noon.addMSecs(1), QStringLiteral("RV7"), 1235.5)),
             MeasurementTableWriter::Result::Written);

    ResultsTableModel model;
    model.setTable(name);
    QVERIFY2(model.select(), qPrintable(model.lastError()));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.value(0, 0).toString(), QStringLiteral("2024-05-01 12:00:00.000"));
    QCOMPARE(model.value(1, 4).toDouble(), 1235.5);
    QCOMPARE(results_sql::earliestStamp(db, name), noon);

    QCOMPARE(results_sql::dropTable(db, name), QString());
    QCOMPARE(results_sql::userTables(db), QStringList{QStringLiteral("keep")});
  }

  void prefixFiltersTakeTypedTextLiterally_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("letters in any case") << "rv" << QStringList{"RV7", "rv7-b"};
    QTest::newRow("percent matches itself") << "R%" << QStringList{"R%7"};
    QTest::newRow("underscore matches itself") << "R_" << QStringList{"R_7"};
    QTest::newRow("single quote") << "O'" << QStringList{"O'Neil"};
    QTest::newRow("double quote") << "\"q" << QStringList{"\"q\""};
    QTest::newRow("escape character") << "a\\" << QStringList{"a\\b"};
    QTest::newRow("empty takes every named row") << ""
                                                 << QStringList{"RV7", "rv7-b", "R%7", "R_7", "RX7", "O'Neil",
                                                                "\"q\"", "a\\b"};
  }
  void prefixFiltersTakeTypedTextLiterally() {
    QFETCH(QString, prefix);
    QFETCH(QStringList, names);
    const QString table = QStringLiteral("names");
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, table).isEmpty());
    MeasurementTableWriter writer;
    int ms = 0;
    for (const char *name : {"RV7", "rv7-b", "R%7", "R_7", "RX7", "O'Neil", "\"q\"", "a\\b"})
      QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(ms++), QString::fromUtf8(name), 1000)),
               MeasurementTableWriter::Result::Written);
    // A row without a name is matched by no prefix.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO names VALUES ('2024-05-02 00:00:00.000', NULL, NULL, 0, 0)")));

    ResultsTableModel model;
    model.setTable(table);
    model.setFilter(ResultsFilter::startsWith(QStringLiteral("lidarName"), prefix));
    QVERIFY2(model.select(), qPrintable(model.lastError()));
    QCOMPARE(column(model, 2), names);
  }

  void endBoundIncludesItsLastSecond() {
    const QString table = QStringLiteral("times");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    MeasurementTableWriter writer;
    for (int ms : {-1, 0, 500, 999, 1000})
      QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(ms), QStringLiteral("RV7"), 1000)),
               MeasurementTableWriter::Result::Written);
    ResultsTableModel model;
    model.setTable(table);
    // The bounds as the browser's edits hold them: start and end within the same second.
    model.setFilter(ResultsFilter::timeRange(noon.addMSecs(300), noon.addMSecs(700)));
    QVERIFY(model.select());
    QCOMPARE(column(model, 0), QStringList({"2024-05-01 12:00:00.000", "2024-05-01 12:00:00.500",
                                            "2024-05-01 12:00:00.999"}));
  }

  void deleteRemovesTheChosenRowsOnly() {
    const QString table = QStringLiteral("it's \"five\"");
    QVERIFY(fillMeasurementTable(table, 5, noon));
    ResultsTableModel model;
    model.setTable(table);
    QVERIFY(model.select());
    QVERIFY(model.deleteRows({3, 1, 1, 9}));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(column(model, 4), QStringList({"1000", "1002", "1004"}));
    QCOMPARE(tableRowCount(table), 3);
  }

  void everyRowIsReadNotTheFirstChunk() {
    const QString table = QStringLiteral("long");
    QVERIFY(fillMeasurementTable(table, 1000, noon, QString()));
    ResultsTableModel model;
    model.setTable(table);
    model.setFilter(ResultsFilter::timeRange(noon, noon.addSecs(1)));
    QVERIFY(model.select());
    QCOMPARE(model.rowCount(), 1000);
    const RangeSeries series = rangeSeriesOf(model);
    QCOMPARE(series.seconds.size(), 1000);
    QCOMPARE(series.ranges.last(), 1999.0);
    QCOMPARE(series.seconds.first(), double(noon.toMSecsSinceEpoch()) / 1000.0);
    QCOMPARE(series.title, QStringLiteral("default"));  // the rows carry no lidar name
  }

  void missingTableGivesAnEmptyModel() {
    ResultsTableModel model;
    model.setTable(QStringLiteral("nowhere"));
    QVERIFY(!model.select());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QVERIFY(rangeSeriesOf(model).title.isEmpty());
  }

  // The writer tells its caller once per run of lost rows and per chosen table, not once per
  // scan; the row written after a run says how many it lost.
  void insertFailuresAreReportedOncePerTable() {
    using R = MeasurementTableWriter::Result;
    const QString table = QStringLiteral("later");
    MeasurementTableWriter writer;
    QCOMPARE(writer.insert(measurementRow(table, noon, QStringLiteral("RV7"), 1)), R::FirstFailure);
    QVERIFY(writer.lastError().contains(QStringLiteral("no such table")));
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(1), QStringLiteral("RV7"), 1)), R::Failed);
    QCOMPARE(writer.failuresInRow(), 2);

    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 1)), R::Written);
    QCOMPARE(writer.rowsLostBefore(), 2);
    QCOMPARE(writer.failuresInRow(), 0);
    // The same row written again (as after a lost file) is no failure and adds nothing; posted
    // again, it is a measurement of its own, stored under the next free millisecond; so is a row
    // written again that finds another under its stamp.
    using O = MeasurementTableWriter::Origin;
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 1), O::WrittenAgain),
             R::Duplicate);
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 1)), R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.003"));
    QCOMPARE(writer.rowsLostBefore(), 0);
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 7), O::WrittenAgain),
             R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.004"));
    QCOMPARE(tableRowCount(table), 3);

    // Dropped while its insert stays prepared: a new run, told again; the writer prepares anew
    // once the table is back, and counts from its new rows, not from the stamps taken before.
    QVERIFY(results_sql::dropTable(QSqlDatabase::database(), table).isEmpty());
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(4), QStringLiteral("RV7"), 4)), R::FirstFailure);
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(4), QStringLiteral("RV7"), 4)), R::Failed);
    writer.startTable();
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(5), QStringLiteral("RV7"), 5)), R::FirstFailure);
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 6)), R::Written);
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(2), QStringLiteral("RV7"), 6)), R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.003"));
    QCOMPARE(tableRowCount(table), 2);
  }

  // Rows of another writer fill a run of milliseconds: a row under the first of them goes after
  // the whole run; the next rows into the run go after the rows stored since, each a stamp of
  // its own, and a stamp of another form among them (typed in by hand) takes none of theirs.
  void rowUnderATakenStampGoesAfterTheRunOfTakenOnes() {
    using R = MeasurementTableWriter::Result;
    const QString table = QStringLiteral("run");
    QVERIFY(fillMeasurementTable(table, 416, noon));
    QSqlQuery odd(QSqlDatabase::database());
    QVERIFY(odd.exec(QStringLiteral("INSERT INTO run VALUES ('2024-05-01 12:00:00.4165', NULL, NULL, 0, 0)")));
    MeasurementTableWriter writer;
    QCOMPARE(writer.insert(measurementRow(table, noon, QStringLiteral("RV7"), 1)), R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.416"));
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(200), QStringLiteral("RV7"), 2)), R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.417"));
    QCOMPARE(writer.insert(measurementRow(table, noon.addMSecs(416), QStringLiteral("RV7"), 3)), R::Written);
    QCOMPARE(writer.storedStamp(), QStringLiteral("2024-05-01 12:00:00.418"));
    // A new writer knows nothing of the run: it reads it off the key.
    MeasurementTableWriter another;
    QCOMPARE(another.insert(measurementRow(table, noon.addMSecs(100), QStringLiteral("RV7"), 4)), R::Written);
    QCOMPARE(another.storedStamp(), QStringLiteral("2024-05-01 12:00:00.419"));
    QCOMPARE(tableRowCount(table), 421);
  }

  // A name SQLite refuses is known before anything is made, with SQLite's reason; the names it
  // takes are made as they are, quotes and all.
  void tableNameRefusal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("reserved") << "sqlite_master_and_a_rather_long_table_name"
                              << "object name reserved for internal use: sqlite_master_and_a_rather_long_table_name";
    QTest::newRow("reserved in capitals") << "SQLITE_x" << "object name reserved for internal use: SQLITE_x";
    QTest::newRow("quotes and blanks") << "it's \"odd\" [x].y" << QString();
    QTest::newRow("prefix inside") << "my sqlite_table" << QString();
  }
  void tableNameRefusal() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QCOMPARE(measurementTableNameRefusal(name), refusal);
    QVERIFY(results_sql::userTables(QSqlDatabase::database()).isEmpty());
    if (refusal.isEmpty()) return;
    // The database itself says the same.
    QCOMPARE(createMeasurementTable(QSqlDatabase::database(), name), refusal);
  }

  // The stamp of a row, its second's date and time kept from one row to the next: the same
  // text as a full conversion, also across a change to summer time and before 1970.
  void stampTextIsTheLocalTimeOfTheInsert_data() {
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("berlin");
    const qint64 springForward = 1711846800000;  // 2024-03-31 01:00:00 UTC
    QTest::newRow("a row") << springForward - 3600000 + 5 << "2024-03-31 01:00:00.005";
    QTest::newRow("same second") << springForward - 3600000 + 999 << "2024-03-31 01:00:00.999";
    QTest::newRow("last of winter time") << springForward - 1 << "2024-03-31 01:59:59.999";
    QTest::newRow("first of summer time") << springForward << "2024-03-31 03:00:00.000";
    QTest::newRow("before 1970") << qint64(-1) << "1970-01-01 00:59:59.999";
  }
  void stampTextIsTheLocalTimeOfTheInsert() {
    QFETCH(qint64, msecs);
    QFETCH(QString, berlin);
    const auto [stamp, full] = inBerlin([&] {
      return std::make_pair(measurementStamp(msecs),
                            QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    });
    QCOMPARE(stamp, berlin);
    QCOMPARE(stamp, full);
  }

  // The stamp after a stamp, on the date and clock its text reads: across seconds, days and
  // years, and through the hour a change to winter time repeats, which local time would count
  // back into; nothing for a text of another form.
  void stampAfterIsTheNextTextOfTheForm_data() {
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("after");
    QTest::newRow("within a second") << "2024-05-01 12:00:00.041" << "2024-05-01 12:00:00.042";
    QTest::newRow("the last of a second") << "2024-05-01 12:00:00.999" << "2024-05-01 12:00:01.000";
    QTest::newRow("the last of a day") << "2024-02-28 23:59:59.999" << "2024-02-29 00:00:00.000";
    QTest::newRow("the last of a year") << "2024-12-31 23:59:59.999" << "2025-01-01 00:00:00.000";
    QTest::newRow("the last of summer time") << "2024-10-27 02:59:59.999" << "2024-10-27 03:00:00.000";
    QTest::newRow("a time that summer time skips") << "2024-03-31 02:30:00.000" << "2024-03-31 02:30:00.001";
    QTest::newRow("past the year 9999") << "9999-12-31 23:59:59.999" << QString();
    QTest::newRow("a T between date and time") << "2024-05-01T12:00:00.000" << QString();
    QTest::newRow("a one-digit second") << "2024-05-01 12:00:0.0000" << QString();
    QTest::newRow("no such day") << "2024-02-30 12:00:00.000" << QString();
    QTest::newRow("empty") << "" << QString();
  }
  void stampAfterIsTheNextTextOfTheForm() {
    QFETCH(QString, stamp);
    QFETCH(QString, after);
    QCOMPARE(inBerlin([&] { return measurementStampAfter(stamp); }), after);
  }

  void closedConnectionIsOpenedForTheInsert() {
    const QString table = QStringLiteral("reopen");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    QSqlDatabase::database().close();
    MeasurementTableWriter writer;
    QCOMPARE(writer.insert(measurementRow(table, noon, QStringLiteral("RV7"), 1)),
             MeasurementTableWriter::Result::Written);
    QCOMPARE(tableRowCount(table), 1);
  }
};

QTEST_GUILESS_MAIN(TestResultsTables)
#include "test_results_tables.moc"
