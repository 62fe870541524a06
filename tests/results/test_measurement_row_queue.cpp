// The results rows written on a thread of their own, into the file of the test's default
// connection: every row lands in the order posted, also in a table made after the writer began
// and when the queue is destroyed full; a failing table is told once, on the context's thread;
// a database file deleted under the writer is told once and the rows go on into a new one.
#include "device_test_support.h"
#include "measurement_row_queue.h"
#include "results_file.h"
#include "results_fixture.h"
#include "test_environment.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {
// The ranges of a table in the order its rows were inserted, read on the default connection.
QVector<double> rangesInInsertOrder(const QString &table) {
  QVector<double> ranges;
  QSqlQuery query(QSqlDatabase::database());
  if (!query.exec(QStringLiteral("SELECT \"range\" FROM %1 ORDER BY rowid").arg(results_sql::quotedIdentifier(table))))
    return ranges;
  while (query.next()) ranges << query.value(0).toDouble();
  return ranges;
}

QVector<double> counting(int from, int count) {
  QVector<double> values;
  for (int i = 0; i < count; ++i) values << from + i;
  return values;
}
}  // namespace

class TestMeasurementRowQueue : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> env;
  const QDateTime noon = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0));

  struct Told {
    QString table;
    QString error;
    bool onContextThread = false;
  };

 private slots:
  void initTestCase() {
    LogCapture::install();
    env = std::make_unique<TestEnvironment>();
    QVERIFY(openDefaultResultsDatabase().isOpen());
  }
  void init() { QVERIFY(dropAllMeasurementTables()); }

  void rowsLandInPostedOrderAcrossTables() {
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, QStringLiteral("first")).isEmpty());
    MeasurementRowQueue queue;
    queue.startTable();
    for (int i = 0; i < 300; ++i) queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(i), "RV7", 1000 + i));
    // Two rows within one millisecond: the first one stays, and that is no failure.
    queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(299), "RV7", -1));
    // A table made on the application's connection while the writer is busy is found by it.
    QVERIFY(createMeasurementTable(db, QStringLiteral("second \"b\"")).isEmpty());
    queue.startTable();
    for (int i = 0; i < 200; ++i)
      queue.post(measurementRow(QStringLiteral("second \"b\""), noon.addMSecs(i), "RV7", 5000 + i));
    for (int i = 300; i < 320; ++i) queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(i), "RV7", 1000 + i));
    QVERIFY(queue.flush());
    QCOMPARE(rangesInInsertOrder(QStringLiteral("first")), counting(1000, 320));
    QCOMPARE(rangesInInsertOrder(QStringLiteral("second \"b\"")), counting(5000, 200));
  }

  void destroyedQueueWritesEveryRowStillQueued() {
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("full")).isEmpty());
    {
      MeasurementRowQueue queue;
      queue.startTable();
      for (int i = 0; i < 2000; ++i) queue.post(measurementRow(QStringLiteral("full"), noon.addMSecs(i), "RV7", i));
    }
    QCOMPARE(rangesInInsertOrder(QStringLiteral("full")), counting(0, 2000));
  }

  void failingTableIsToldOncePerChoiceOnTheContextThread() {
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), QStringLiteral("kept")).isEmpty());
    auto told = std::make_shared<QVector<Told>>();
    QObject context;
    MeasurementRowQueue queue;
    queue.setFailureHandler(&context, [told, &context](const QString &table, const QString &error) {
      told->append({table, error, QThread::currentThread() == context.thread()});
    });
    queue.startTable();
    for (int i = 0; i < 20; ++i) {
      queue.post(measurementRow(QStringLiteral("missing"), noon.addMSecs(i), "RV7", i));
      queue.post(measurementRow(QStringLiteral("kept"), noon.addMSecs(i), "RV7", i));
    }
    QVERIFY(queue.flush());
    QTRY_COMPARE_WITH_TIMEOUT(told->size(), 1, 10000);
    QCOMPARE(told->first().table, QStringLiteral("missing"));
    QVERIFY2(told->first().error.contains(QStringLiteral("no such table")), qPrintable(told->first().error));
    QVERIFY(told->first().onContextThread);
    QCOMPARE(rangesInInsertOrder(QStringLiteral("kept")).size(), 20);

    // The user picks the table again: its failure is worth one more word.
    queue.startTable();
    for (int i = 20; i < 25; ++i) queue.post(measurementRow(QStringLiteral("missing"), noon.addMSecs(i), "RV7", i));
    QVERIFY(queue.flush());
    QTRY_COMPARE_WITH_TIMEOUT(told->size(), 2, 10000);
    QTest::qWait(50);
    QCOMPARE(told->size(), 2);
  }

  // The file is deleted while rows come (all of it, or the database alone, which leaves its log
  // and index behind): the loss is told once, on the context's thread, and logged once; every
  // row posted after the removal is in the new file at the path, in the table made there again.
  void deletedFileGoesOnIntoANewOne_data() {
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("file, log and index") << QStringList{"laserData.db", "laserData.db-wal", "laserData.db-shm"};
    QTest::newRow("file alone") << QStringList{"laserData.db"};
  }
  void deletedFileGoesOnIntoANewOne() {
    QFETCH(QStringList, removed);
    const QString table = QStringLiteral("kept");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    auto told = std::make_shared<QVector<Told>>();
    QObject context;
    MeasurementRowQueue queue;
    queue.setFileLostHandler(&context, [told, &context](const QString &fileName) {
      told->append({fileName, QString(), QThread::currentThread() == context.thread()});
    });
    queue.startTable();
    int next = 0;
    const auto postRow = [&] {
      queue.post(measurementRow(table, noon.addMSecs(next), "RV7", next));
      ++next;
    };
    while (next < 50) postRow();
    QVERIFY(queue.flush());
    LogCapture::install().clear();

    for (const QString &name : removed) QVERIFY2(QFile::remove(name), qPrintable(name));
    const int firstAfter = next;
    // Rows keep coming until the writer's next check of its file.
    QVERIFY(QTest::qWaitFor([&] {
      postRow();
      return !told->isEmpty();
    }, 20000));
    QCOMPARE(told->first().table, QStringLiteral("laserData.db"));
    QVERIFY(told->first().onContextThread);
    for (int i = 0; i < 50; ++i) postRow();
    // Past another check: the new file passes it, and nothing is told again.
    QTest::qWait(MeasurementRowQueue::kFileCheckIntervalMs + 200);
    postRow();
    QVERIFY(queue.flush());
    QTest::qWait(50);
    QCOMPARE(told->size(), 1);
    QCOMPARE(LogCapture::install().count("was deleted or replaced"), 1);

    // The test's own connection still holds the lost file; it follows without a second word.
    QSqlDatabase db = QSqlDatabase::database();
    QCOMPARE(results_file::followIfMoved(db), results_file::Check::Followed);
    QCOMPARE(results_file::followIfMoved(db), results_file::Check::Same);
    QCOMPARE(LogCapture::install().count("was deleted or replaced"), 1);
    QSqlQuery integrity(db);
    QVERIFY(integrity.exec(QStringLiteral("PRAGMA integrity_check")) && integrity.next());
    QCOMPARE(integrity.value(0).toString(), QStringLiteral("ok"));
    integrity.finish();
    QVector<double> after = rangesInInsertOrder(table);
    std::sort(after.begin(), after.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    const QVector<double> expected = counting(firstAfter, next - firstAfter);
    QVERIFY2(std::includes(after.begin(), after.end(), expected.begin(), expected.end()),
             qPrintable(QStringLiteral("%1 rows after the removal, %2 in the new file")
                            .arg(expected.size())
                            .arg(after.size())));
  }
};

QTEST_GUILESS_MAIN(TestMeasurementRowQueue)
#include "test_measurement_row_queue.moc"
