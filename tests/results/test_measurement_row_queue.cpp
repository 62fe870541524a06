// The results rows written on a thread of their own, into the file of the test's default
// connection: every row lands in the order posted, also in a table made after the writer began
// and when the queue is destroyed full; a failing table is told once, on the context's thread.
#include "measurement_row_queue.h"
#include "results_fixture.h"
#include "test_environment.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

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
};

QTEST_GUILESS_MAIN(TestMeasurementRowQueue)
#include "test_measurement_row_queue.moc"
