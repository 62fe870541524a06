// The results rows written on a thread of their own, into the file of the test's default
// connection: every row lands in the order posted, also in a table made after the writer began
// and when the queue is destroyed full; a failing table is told once, on the context's thread;
// a database file deleted, moved or replaced under the writer (also through links, with "..")
// is told once and the rows go on into a new one; a row under a stamp already taken is stored
// under the next free millisecond, told nothing, also with another writer on the table, and a
// row written again after a lost file is not doubled; a file that cannot be made again (its
// folder gone, a full disk) is tried until it can, and a file renamed on a full disk keeps the
// log it could not take beside it, so that it opens whole.
#include "device_test_support.h"
#include "measurement_row_queue.h"
#include "results_file.h"
#include "results_fixture.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
// How long a test waits for the writer thread's rows: a loaded two-core machine writing to a
// busy disk can take several seconds for a few hundred.
constexpr int kRowsWrittenMs = 120000;

// The ranges of a table in the order its rows were inserted, read on the default connection.
QVector<double> rangesInInsertOrder(const QString &table) {
  QVector<double> ranges;
  QSqlQuery query(QSqlDatabase::database());
  if (!query.exec(QStringLiteral("SELECT \"range\" FROM %1 ORDER BY rowid").arg(results_sql::quotedIdentifier(table))))
    return ranges;
  while (query.next()) ranges << query.value(0).toDouble();
  return ranges;
}

// The ranges of a table in a file of its own, read on a connection of the test's that is removed
// again before it returns.
QSet<int> rangesInFile(const QString &fileName, const QString &table) {
  QSet<int> ranges;
  const QString name = QStringLiteral("reader");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(fileName);
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(QStringLiteral("SELECT \"range\" FROM %1").arg(results_sql::quotedIdentifier(table))))
        while (query.next()) ranges << query.value(0).toInt();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return ranges;
}

// The stamps of a table in the order its rows were inserted, read on the default connection.
QStringList stampsInInsertOrder(const QString &table) {
  QStringList stamps;
  QSqlQuery query(QSqlDatabase::database());
  if (!query.exec(QStringLiteral("SELECT stamp FROM %1 ORDER BY rowid").arg(results_sql::quotedIdentifier(table))))
    return stamps;
  while (query.next()) stamps << query.value(0).toString();
  return stamps;
}

QString stampText(const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

QString integrityOf(const QSqlDatabase &db) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next()) return query.lastError().text();
  return query.value(0).toString();
}

QVector<double> counting(int from, int count) {
  QVector<double> values;
  for (int i = 0; i < count; ++i) values << from + i;
  return values;
}

// The ranges of a table in a file of its own, in order.
QVector<double> sortedRangesInFile(const QString &fileName, const QString &table) {
  QVector<double> ranges;
  for (int range : rangesInFile(fileName, table)) ranges << range;
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

// A connection of the test's own on 'fileName', closed again, for a queue to take its file from;
// with the table made when one is named.
bool addSourceConnection(const QString &name, const QString &fileName, const QString &table = QString()) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(fileName);
  const bool made = db.open() && (table.isEmpty() || createMeasurementTable(db, table).isEmpty());
  db.close();
  return made;
}

// A queue on a source connection with all it tells noted, on the test's thread, and rows of
// one table numbered from 0 (their ranges), one millisecond apart.
struct NotedQueue {
  QStringList failures;
  QVector<qint64> resumed;
  QVector<results_file::Loss> losses;
  const QString table;
  const QDateTime first;
  int next = 0;
  // Before the queue: what it posts to the context is dropped once the queue has ended.
  QObject context;
  MeasurementRowQueue queue;

  NotedQueue(const QString &source, const QString &tableName, const QDateTime &firstStamp,
             int fileCheckIntervalMs = MeasurementRowQueue::kFileCheckIntervalMs)
      : table(tableName), first(firstStamp), queue(source, fileCheckIntervalMs) {
    queue.setFailureHandler(&context, [this](const QString &, const QString &error, MeasurementRowQueue::Failure) {
      failures << error;
    });
    queue.setResumedHandler(&context, [this](const QString &, qint64 rowsLost) { resumed << rowsLost; });
    queue.setFileLostHandler(&context, [this](const results_file::Loss &loss) { losses << loss; });
    queue.startTable(table);
  }
  void post() {
    queue.post(measurementRow(table, first.addMSecs(next), "RV7", next));
    ++next;
  }
  // Posts a row at every turn of the event loop until 'done' holds.
  bool postUntil(const std::function<bool()> &done) {
    return QTest::qWaitFor([&] {
      post();
      QCoreApplication::sendPostedEvents();
      return done();
    }, 20000);
  }
  // Posts 'count' rows more and waits until every row is written and told.
  bool postAndWrite(int count) {
    for (int i = 0; i < count; ++i) post();
    const bool written = queue.flush(kRowsWrittenMs);
    QCoreApplication::sendPostedEvents();
    return written;
  }
};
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
  void init() {
    // A test that failed may leave the connection on a file it deleted.
    QSqlDatabase db = QSqlDatabase::database();
    results_file::followIfMoved(db);
    QVERIFY(dropAllMeasurementTables());
  }

  void rowsLandInPostedOrderAcrossTables() {
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, QStringLiteral("first")).isEmpty());
    MeasurementRowQueue queue;
    queue.startTable();
    for (int i = 0; i < 300; ++i) queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(i), "RV7", 1000 + i));
    // Two rows within one millisecond: both stay, the second under the next one, and so on.
    queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(299), "RV7", -1));
    // A table made on the application's connection while the writer is busy is found by it.
    QVERIFY(createMeasurementTable(db, QStringLiteral("second \"b\"")).isEmpty());
    queue.startTable();
    for (int i = 0; i < 200; ++i)
      queue.post(measurementRow(QStringLiteral("second \"b\""), noon.addMSecs(i), "RV7", 5000 + i));
    for (int i = 300; i < 320; ++i) queue.post(measurementRow(QStringLiteral("first"), noon.addMSecs(i), "RV7", 1000 + i));
    QVERIFY(queue.flush(kRowsWrittenMs));
    QCOMPARE(rangesInInsertOrder(QStringLiteral("first")),
             counting(1000, 300) + QVector<double>{-1} + counting(1300, 20));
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
    queue.setFailureHandler(&context,
                            [told, &context](const QString &table, const QString &error, MeasurementRowQueue::Failure) {
                              told->append({table, error, QThread::currentThread() == context.thread()});
                            });
    queue.startTable();
    for (int i = 0; i < 20; ++i) {
      queue.post(measurementRow(QStringLiteral("missing"), noon.addMSecs(i), "RV7", i));
      queue.post(measurementRow(QStringLiteral("kept"), noon.addMSecs(i), "RV7", i));
    }
    QVERIFY(queue.flush(kRowsWrittenMs));
    QTRY_COMPARE_WITH_TIMEOUT(told->size(), 1, 10000);
    QCOMPARE(told->first().table, QStringLiteral("missing"));
    QVERIFY2(told->first().error.contains(QStringLiteral("no such table")), qPrintable(told->first().error));
    QVERIFY(told->first().onContextThread);
    QCOMPARE(rangesInInsertOrder(QStringLiteral("kept")).size(), 20);

    // The user picks the table again: its failure is worth one more word.
    queue.startTable();
    for (int i = 20; i < 25; ++i) queue.post(measurementRow(QStringLiteral("missing"), noon.addMSecs(i), "RV7", i));
    QVERIFY(queue.flush(kRowsWrittenMs));
    // Every row is written, and what they told is queued: a second word would be delivered now.
    QCoreApplication::sendPostedEvents();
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
    queue.setFileLostHandler(&context, [told, &context](const results_file::Loss &loss) {
      told->append({loss.fileName, QString(), QThread::currentThread() == context.thread()});
    });
    queue.startTable();
    int next = 0;
    const auto postRow = [&] {
      queue.post(measurementRow(table, noon.addMSecs(next), "RV7", next));
      ++next;
    };
    while (next < 50) postRow();
    QVERIFY(queue.flush(kRowsWrittenMs));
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
    const uint64_t checks = queue.fileChecks();
    QVERIFY(QTest::qWaitFor([&] { return queue.fileChecks() > checks; }, 20000));
    postRow();
    QVERIFY(queue.flush(kRowsWrittenMs));
    QCoreApplication::sendPostedEvents();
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

  // The file is deleted and saving stops within the second before the writer's next check: the
  // queue destroyed (the program ends), or simply no more rows. The rows of that second are
  // written into the new file all the same, not left in the deleted one.
  void rowsOfTheLastSecondFollowTheFile_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("writer ends") << true;
    QTest::newRow("rows stop") << false;
  }
  void rowsOfTheLastSecondFollowTheFile() {
    QFETCH(bool, destroyed);
    const QString table = QStringLiteral("last second");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    auto lost = std::make_shared<int>(0);
    QObject context;
    // Ending the writer: no check but the last one in the test's time.
    auto queue = std::make_unique<MeasurementRowQueue>(QLatin1String(QSqlDatabase::defaultConnection),
                                                       destroyed ? 3600 * 1000 : MeasurementRowQueue::kFileCheckIntervalMs);
    queue->setFileLostHandler(&context, [lost](const results_file::Loss &) { ++*lost; });
    queue->startTable();
    int next = 0;
    const auto postRow = [&] {
      queue->post(measurementRow(table, noon.addMSecs(next), "RV7", next));
      ++next;
    };
    for (int i = 0; i < 50; ++i) postRow();
    QVERIFY(queue->flush());
    const uint64_t before = queue->fileChecks();
    for (const char *name : {"laserData.db", "laserData.db-wal", "laserData.db-shm"}) QFile::remove(QLatin1String(name));
    const int firstAfter = next;
    for (int i = 0; i < 10; ++i) postRow();
    QVERIFY(queue->flush());
    if (destroyed)
      queue.reset();
    else
      QVERIFY(QTest::qWaitFor([&] { return queue->fileChecks() > before; }, 20000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(*lost, 1);
    QSqlDatabase db = QSqlDatabase::database();
    QCOMPARE(results_file::followIfMoved(db), results_file::Check::Followed);
    const QSet<int> current = rangesInFile(QStringLiteral("laserData.db"), table);
    for (int row = firstAfter; row < next; ++row) QVERIFY2(current.contains(row), qPrintable(QString::number(row)));
  }

  // The file is moved while rows come. Renamed away to archive it ("mv laserData.db
  // archived.db"): the archive holds every row written before the writer found the move (none of
  // them only in the log at the old path), the new file at the path every row after it, and the
  // loss is told with where the archive lies; only the rows of the last check's second are in
  // both. An older copy moved over it ("cp old.db t; mv t laserData.db"): the file at the path is
  // opened as it is, with the copy's rows (a table dropped from the open file since the copy),
  // and the rows from then on go into it. The same when the file is reached through a symbolic
  // link: SQLite keeps the log beside what the link leads to, and the lost file's log there must
  // not be taken for the copy's; also through a link whose ".." follows another link.
  void movedFileKeepsItsRows_data() {
    QTest::addColumn<bool>("copyOver");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("dotsInLink");
    QTest::newRow("renamed away") << false << false << false;
    QTest::newRow("older copy moved over") << true << false << false;
    QTest::newRow("older copy moved over a linked file") << true << true << false;
    QTest::newRow("older copy moved over a file linked through \"..\"") << true << true << true;
  }
  void movedFileKeepsItsRows() {
    QFETCH(bool, copyOver);
    QFETCH(bool, throughLink);
    QFETCH(bool, dotsInLink);
    // Through the link, the file and its copies lie in a folder of their own.
    const QString folder = throughLink ? QStringLiteral("store/") : QString();
    const QString file = folder + QStringLiteral("laserData.db");
    for (const QString &name : {folder + "archived.db", folder + "old.db", folder + "t", QStringLiteral("linked.db"),
                                QStringLiteral("hop/ly")})
      QFile::remove(name);
    if (throughLink) {
      QVERIFY(QDir().mkpath(folder));
      for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
      if (dotsInLink) {
        // hop/ly leads to store/deep, and its ".." to store, not back to hop.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("deep")) && QDir().mkpath(QStringLiteral("hop")));
        QVERIFY(QFile::link(QStringLiteral("../store/deep"), QStringLiteral("hop/ly")));
        QVERIFY(QFile::link(QStringLiteral("hop/ly/../laserData.db"), QStringLiteral("linked.db")));
      } else {
        QVERIFY(QFile::link(file, QStringLiteral("linked.db")));
      }
      QVERIFY(openDefaultResultsDatabase(QStringLiteral("linked.db")).isOpen());
    }
    // The next test finds the connection on its own file again.
    const auto restore = qScopeGuard([throughLink] {
      if (throughLink) openDefaultResultsDatabase();
    });
    QSqlDatabase db = QSqlDatabase::database();
    if (copyOver) {
      QVERIFY(fillMeasurementTable(QStringLiteral("copy"), 416, noon.addDays(-1)));
      QSqlQuery copy(db);
      QVERIFY2(copy.exec(QStringLiteral("VACUUM INTO '%1old.db'").arg(folder)), qPrintable(copy.lastError().text()));
      copy.finish();
      QVERIFY(results_sql::dropTable(db, QStringLiteral("copy")).isEmpty());
    }
    const QString table = QStringLiteral("r2");
    QVERIFY(createMeasurementTable(db, table).isEmpty());
    auto lost = std::make_shared<int>(0);
    auto movedTo = std::make_shared<QString>();
    QObject context;
    MeasurementRowQueue queue;
    queue.setFileLostHandler(&context, [lost, movedTo](const results_file::Loss &loss) {
      ++*lost;
      *movedTo = loss.movedTo;
    });
    queue.startTable();
    int next = 0;
    const auto postRow = [&] {
      queue.post(measurementRow(table, noon.addMSecs(next), "RV7", next));
      ++next;
    };
    while (next < 300) postRow();
    QVERIFY(queue.flush(kRowsWrittenMs));

    if (copyOver) {
      QVERIFY(QFile::copy(folder + "old.db", folder + "t"));
      QCOMPARE(std::rename(QFile::encodeName(folder + "t").constData(), QFile::encodeName(file).constData()), 0);
    } else {
      QVERIFY(QFile::rename(file, folder + "archived.db"));
    }
    const int firstAfter = next;
    QVERIFY(QTest::qWaitFor([&] {
      postRow();
      return *lost > 0;
    }, 20000));
    for (int i = 0; i < 20; ++i) postRow();
    QVERIFY(queue.flush(kRowsWrittenMs));
    // The window's connection follows when it is told.
    QCOMPARE(results_file::followIfMoved(db), results_file::Check::Followed);
    QCOMPARE(integrityOf(db), QStringLiteral("ok"));

    const QSet<int> current = rangesInFile(file, table);
    // Renamed, the file is told where it lies now; replaced, it lies nowhere.
    QCOMPARE(*movedTo, copyOver ? QString() : QFileInfo(folder + "archived.db").canonicalFilePath());
    if (copyOver) {
      // Everything written since copied into the file, so that its pages are the ones read.
      QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
      QCOMPARE(tableRowCount(QStringLiteral("copy")), 416);
      for (int row = firstAfter; row < next; ++row) QVERIFY2(current.contains(row), qPrintable(QString::number(row)));
      return;
    }
    const QSet<int> archived = rangesInFile(folder + "archived.db", table);
    for (int row = 0; row < firstAfter; ++row)
      QVERIFY2(archived.contains(row), qPrintable(QStringLiteral("row %1 of %2 before the rename is not in the archive")
                                                      .arg(row)
                                                      .arg(firstAfter)));
    QCOMPARE(QSet<int>(current).unite(archived).size(), next);
  }

  // The file a loss was followed to is let go of and deleted, and the system gives its inode
  // number to a file moved over the path later: the loss of the file the path then held is a loss
  // of its own, told, not one another connection followed already.
  void lossIsToldWhenTheFollowedFilesNumberIsReused() {
    const QString folder = QDir::current().filePath(QStringLiteral("reused"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/laserData.db");
    const auto inodeOf = [](const QString &name) {
      struct stat status;
      return ::stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const auto moveOver = [&](const QString &from) {
      return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(file).constData()) == 0;
    };
    const auto cleanup = qScopeGuard([&] {
      for (const char *name : {"first", "second"}) QSqlDatabase::removeDatabase(QLatin1String(name));
      QDir(folder).removeRecursively();
    });
    QVERIFY(addSourceConnection(QStringLiteral("first"), file, QStringLiteral("shift")));
    QSqlDatabase first = QSqlDatabase::database(QStringLiteral("first"));
    QVERIFY(QFile::copy(file, folder + QStringLiteral("/t")) && moveOver(folder + QStringLiteral("/t")));
    QCOMPARE(results_file::followIfMoved(first), results_file::Check::Lost);
    const ino_t followed = inodeOf(file);
    // The second connection's file, made while the followed one still holds its number.
    QVERIFY(QFile::copy(file, folder + QStringLiteral("/second.db")));
    results_file::close(first);
    for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));

    // The next file made in the folder mostly takes the number just freed.
    QString reuser;
    for (int i = 0; i < 1000 && reuser.isEmpty(); ++i) {
      QFile made(folder + QStringLiteral("/c%1").arg(i));
      QVERIFY(made.open(QIODevice::WriteOnly));
      made.close();
      if (inodeOf(made.fileName()) == followed) reuser = made.fileName();
    }
    if (reuser.isEmpty()) QSKIP("the file system gave the freed inode number to no new file");
    QVERIFY(moveOver(folder + QStringLiteral("/second.db")));
    QVERIFY(addSourceConnection(QStringLiteral("second"), file));
    QSqlDatabase second = QSqlDatabase::database(QStringLiteral("second"));
    QCOMPARE(results_file::followIfMoved(second), results_file::Check::Same);
    QVERIFY(moveOver(reuser));
    QCOMPARE(results_file::followIfMoved(second), results_file::Check::Lost);
    results_file::close(second);
  }

  // A row under a stamp the table holds already is a measurement of its own, whatever its values:
  // it is stored under the next free millisecond, and nothing is told or counted as lost.
  void rowUnderATakenStampIsStoredUnderTheNextFreeMillisecond_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("lidarName");
    QTest::addColumn<double>("range");
    QTest::newRow("equal in every column") << "0000000000000000" << "RV7" << 1000.0;
    QTest::newRow("another range") << "0000000000000000" << "RV7" << 1000.5;
    QTest::newRow("another serial number") << "2024061500000427" << "RV7" << 1000.0;
    QTest::newRow("another model") << "0000000000000000" << "KX31" << 1000.0;
  }
  void rowUnderATakenStampIsStoredUnderTheNextFreeMillisecond() {
    QFETCH(QString, serial);
    QFETCH(QString, lidarName);
    QFETCH(double, range);
    const QString table = QStringLiteral("stamps");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    NotedQueue rows(QLatin1String(QSqlDatabase::defaultConnection), table, noon);
    rows.queue.post(measurementRow(table, noon, "RV7", 1000));
    rows.queue.post(measurementRow(table, noon, lidarName, range, serial));
    rows.queue.post(measurementRow(table, noon.addMSecs(1), "RV7", 1001));
    QVERIFY(rows.postAndWrite(0));
    QCOMPARE(rangesInInsertOrder(table), (QVector<double>{1000, range, 1001}));
    QCOMPARE(stampsInInsertOrder(table), (QStringList{"2024-05-01 12:00:00.000", "2024-05-01 12:00:00.001",
                                                      "2024-05-01 12:00:00.002"}));
    QCOMPARE(rows.failures, QStringList());
    QCOMPARE(rows.resumed, QVector<qint64>());
  }

  // Rows whose stamps meet, as the scan handler gives them after a stall or with the clock set
  // back: each is stored, under its own stamp when that is free, else under the next free
  // millisecond after it; nothing is told, and each run of rows stored under other stamps than
  // their own is logged once. The stamps are milliseconds after 'first'; "equal" rows carry
  // the same values as well.
  void rowsWhoseStampsMeetAreEachStored_data() {
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QVector<int>>("posted");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<QVector<int>>("stored");
    QTest::addColumn<int>("runs");
    QTest::newRow("pairs of equal stamps") << noon << QVector<int>{0, 0, 10, 10, 20, 20} << false
                                           << QVector<int>{0, 1, 10, 11, 20, 21} << 3;
    QTest::newRow("pairs of equal rows") << noon << QVector<int>{0, 0, 10, 10, 20, 20} << true
                                         << QVector<int>{0, 1, 10, 11, 20, 21} << 3;
    QTest::newRow("a run of five equal rows") << noon << QVector<int>{5, 5, 5, 5, 5} << true
                                              << QVector<int>{5, 6, 7, 8, 9} << 1;
    QTest::newRow("a run meeting the rows after it") << noon << QVector<int>{0, 0, 0, 1, 2, 3} << false
                                                     << QVector<int>{0, 1, 2, 3, 4, 5} << 1;
    QTest::newRow("clock set back onto taken stamps") << noon << QVector<int>{0, 1, 2, 3, 4, 2, 2, 5} << false
                                                      << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7} << 1;
    QTest::newRow("clock set back into free time") << noon << QVector<int>{10, 20, 5, 15} << false
                                                   << QVector<int>{10, 20, 5, 15} << 0;
    QTest::newRow("clock set back, then two runs") << noon << QVector<int>{10, 11, 12, 11, 20, 12, 30} << false
                                                   << QVector<int>{10, 11, 12, 13, 20, 14, 30} << 2;
    QTest::newRow("across the end of a year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 998)) << QVector<int>{0, 0, 0, 1} << true
        << QVector<int>{0, 1, 2, 3} << 1;
  }
  void rowsWhoseStampsMeetAreEachStored() {
    QFETCH(QDateTime, first);
    QFETCH(QVector<int>, posted);
    QFETCH(bool, equal);
    QFETCH(QVector<int>, stored);
    QFETCH(int, runs);
    const QString table = QStringLiteral("RV7");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    LogCapture::install().clear();
    NotedQueue rows(QLatin1String(QSqlDatabase::defaultConnection), table, first);
    for (int i = 0; i < posted.size(); ++i)
      rows.queue.post(measurementRow(table, first.addMSecs(posted[i]), "RV7", equal ? 1000 : i));
    QVERIFY(rows.postAndWrite(0));
    QStringList expected;
    for (int ms : stored) expected << stampText(first.addMSecs(ms));
    QCOMPARE(stampsInInsertOrder(table), expected);
    QCOMPARE(rows.failures, QStringList());
    QCOMPARE(rows.resumed, QVector<qint64>());
    QCOMPARE(LogCapture::install().count("taken, row stored as"), runs);
    QCOMPARE(LogCapture::install().count("UNIQUE"), 0);
  }

  // Two copies of the program saving into one table, each on a connection of its own, their
  // stamps meeting for a hundred rows: every row is stored, under a stamp of its own within a
  // second of the row's time, and nothing is told.
  void twoWritersOnOneTableKeepEveryRow() {
    const QString table = QStringLiteral("KX31");
    QVERIFY(createMeasurementTable(QSqlDatabase::database(), table).isEmpty());
    NotedQueue first(QLatin1String(QSqlDatabase::defaultConnection), table, noon);
    NotedQueue second(QLatin1String(QSqlDatabase::defaultConnection), table, noon);
    // Rows 0 to 199 and 100 to 299, the second's ranges from 1000, each row's time kept by its
    // range; then each queue's last row on its own.
    QHash<int, QDateTime> timeOfRange;
    for (int i = 0; i < 200; ++i) {
      first.queue.post(measurementRow(table, noon.addMSecs(i), "KX31", i, QStringLiteral("1111111111111111")));
      second.queue.post(
          measurementRow(table, noon.addMSecs(100 + i), "KX31", 1000 + i, QStringLiteral("2222222222222222")));
      timeOfRange.insert(i, noon.addMSecs(i));
      timeOfRange.insert(1000 + i, noon.addMSecs(100 + i));
    }
    first.queue.post(measurementRow(table, noon.addSecs(10), "KX31", 5000));
    second.queue.post(measurementRow(table, noon.addSecs(20), "KX31", 6000));
    timeOfRange.insert(5000, noon.addSecs(10));
    timeOfRange.insert(6000, noon.addSecs(20));
    QVERIFY(first.postAndWrite(0));
    QVERIFY(second.postAndWrite(0));
    QSqlQuery query(QSqlDatabase::database());
    QVERIFY(query.exec(QStringLiteral("SELECT stamp, \"range\" FROM KX31")));
    QSet<QString> stamps;
    QSet<int> ranges;
    while (query.next()) {
      const QString stamp = query.value(0).toString();
      const int range = query.value(1).toInt();
      const qint64 apartMs = timeOfRange.value(range).msecsTo(
          QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
      QVERIFY2(apartMs >= 0 && apartMs < 1000, qPrintable(QStringLiteral("%1 stored as %2").arg(range).arg(stamp)));
      stamps << stamp;
      ranges << range;
    }
    query.finish();
    QCOMPARE(stamps.size(), 402);
    QCOMPARE(ranges, QSet<int>(timeOfRange.keyBegin(), timeOfRange.keyEnd()));
    for (const NotedQueue *rows : {&first, &second}) {
      QCOMPARE(rows->failures, QStringList());
      QCOMPARE(rows->resumed, QVector<qint64>());
    }
  }

  // A copy of the file, taken with the rows since the writer's last check, is put at its path
  // ("cp laserData.db t; mv t laserData.db"): the writer writes those rows again into it. The
  // rows the copy holds as they were stored are not stored twice, the one stored under the
  // millisecond after its own stamp neither; a row whose stamp the copy holds with other values
  // (edited in the copy) is stored under the next free millisecond. Nothing is told but the loss.
  void rowsWrittenAgainIntoACopyAreStoredOnce_data() {
    QTest::addColumn<bool>("edited");
    QTest::newRow("the copy holds them as they are") << false;
    QTest::newRow("the copy holds another row under one of their stamps") << true;
  }
  void rowsWrittenAgainIntoACopyAreStoredOnce() {
    QFETCH(bool, edited);
    const QString table = QStringLiteral("again");
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(createMeasurementTable(db, table).isEmpty());
    const QString copy = QStringLiteral("copy.db");
    QFile::remove(copy);
    // No check of its own while the test runs: only the one a table chosen again asks for.
    NotedQueue rows(QLatin1String(QSqlDatabase::defaultConnection), table, noon, 3600 * 1000);
    // Rows 0 to 9 a millisecond apart, row 5 with the stamp of row 4: stored a millisecond later.
    for (int i = 0; i < 10; ++i) rows.queue.post(measurementRow(table, noon.addMSecs(i == 5 ? 4 : i), "RV7", i));
    QVERIFY(rows.postAndWrite(0));
    QCOMPARE(rangesInInsertOrder(table), counting(0, 10));
    QSqlQuery vacuum(db);
    QVERIFY2(vacuum.exec(QStringLiteral("VACUUM INTO '%1'").arg(copy)), qPrintable(vacuum.lastError().text()));
    vacuum.finish();
    if (edited) {
      QSqlDatabase editor = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("editor"));
      editor.setDatabaseName(copy);
      QVERIFY(editor.open());
      QSqlQuery edit(editor);
      QVERIFY(edit.exec(QStringLiteral("UPDATE again SET \"range\" = 555 WHERE stamp = '%1'")
                            .arg(stampText(noon.addMSecs(5)))));
      QCOMPARE(edit.numRowsAffected(), 1);
      edit.finish();
      editor.close();
      editor = QSqlDatabase();
      QSqlDatabase::removeDatabase(QStringLiteral("editor"));
    }
    QCOMPARE(std::rename(QFile::encodeName(copy).constData(), "laserData.db"), 0);
    rows.queue.startTable(table);
    QVERIFY(rows.postAndWrite(0));
    QCOMPARE(rows.losses.size(), 1);
    QCOMPARE(results_file::followIfMoved(db), results_file::Check::Followed);

    QVector<double> expected = counting(0, 10);
    if (edited) {
      expected[5] = 555;
      expected << 5;
    }
    QCOMPARE(rangesInInsertOrder(table), expected);
    QStringList stamps;
    for (int ms = 0; ms < expected.size(); ++ms) stamps << stampText(noon.addMSecs(ms));
    QCOMPARE(stampsInInsertOrder(table), stamps);
    QCOMPARE(rows.failures, QStringList());
    QCOMPARE(rows.resumed, QVector<qint64>());
  }

  // The database takes no writes when the table is chosen: the table's failure is told once, in
  // SQLite's words; its rows are not tried as if it were there, they are counted; once the
  // database takes writes again, the table is made, every row from then on is stored, and the
  // count of the rows lost is told.
  void refusedWritesAreToldAndSavingResumes_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << false << "database or disk is full";
    QTest::newRow("read-only file system") << true << "attempt to write a readonly database";
  }
  void refusedWritesAreToldAndSavingResumes() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    const QString source = QStringLiteral("small");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), source);
      db.setDatabaseName(small.path(QStringLiteral("laserData.db")));
      QVERIFY(db.open());
      QVERIFY(createMeasurementTable(db, QStringLiteral("earlier")).isEmpty());
      db.close();
    }
    QVERIFY(readOnly ? small.setReadOnly(true) : small.fill());

    struct Failure {
      QString table, error;
      MeasurementRowQueue::Failure what;
    };
    auto failures = std::make_shared<QVector<Failure>>();
    auto resumed = std::make_shared<QVector<qint64>>();
    QObject context;
    {
      MeasurementRowQueue queue(source);
      queue.setFailureHandler(&context, [failures](const QString &table, const QString &error,
                                                   MeasurementRowQueue::Failure what) {
        failures->append({table, error, what});
      });
      queue.setResumedHandler(&context, [resumed](const QString &, qint64 rowsLost) { resumed->append(rowsLost); });
      const QString table = QStringLiteral("full2");
      queue.startTable(table);
      QVERIFY(queue.flush(kRowsWrittenMs));
      QCoreApplication::sendPostedEvents();
      QCOMPARE(failures->size(), 1);
      QCOMPARE(failures->first().table, table);
      QCOMPARE(failures->first().error, reason);
      QVERIFY(failures->first().what == MeasurementRowQueue::Failure::TableNotMade);

      int next = 0;
      const auto postRow = [&] {
        queue.post(measurementRow(table, noon.addMSecs(next), "RV7", next));
        ++next;
      };
      for (int i = 0; i < 20; ++i) postRow();
      QVERIFY(queue.flush(kRowsWrittenMs));
      QCoreApplication::sendPostedEvents();
      QCOMPARE(failures->size(), 1);
      QVERIFY(resumed->isEmpty());

      QVERIFY(readOnly ? small.setReadOnly(false) : small.giveSpaceBack());
      QVERIFY(QTest::qWaitFor([&] {
        postRow();
        return !resumed->isEmpty();
      }, 20000));
      for (int i = 0; i < 20; ++i) postRow();
      QVERIFY(queue.flush(kRowsWrittenMs));
      QCoreApplication::sendPostedEvents();
      QCOMPARE(failures->size(), 1);
      QCOMPARE(resumed->size(), 1);

      // Rows 0 to lost - 1 were refused; every row from the first one stored on is there.
      const qint64 lost = resumed->first();
      QVERIFY(lost >= 20);
      const QSet<int> stored = rangesInFile(small.path(QStringLiteral("laserData.db")), table);
      QCOMPARE(stored.size(), next - int(lost));
      for (int row = int(lost); row < next; ++row) QVERIFY2(stored.contains(row), qPrintable(QString::number(row)));
    }
    QSqlDatabase::removeDatabase(source);
  }

  // The file goes with its folder, and the reopen cannot make a file there: the folder cannot be
  // made (a removable drive gone, a file in the folder's place), or the disk is full so that the
  // new file takes no table. The writer keeps trying before each row; every row from the loss on
  // is stored once the folder is back or space is freed, or counted among the rows told lost.
  void fileThatCannotBeMadeAgainIsTriedUntilItCan_data() {
    QTest::addColumn<bool>("fullDisk");  // else the folder replaced by a regular file
    QTest::newRow("folder gone, a file in its place") << false;
    QTest::newRow("full disk") << true;
  }
  void fileThatCannotBeMadeAgainIsTriedUntilItCan() {
    QFETCH(bool, fullDisk);
    SmallFileSystem small;
    if (fullDisk && !small.mount()) QSKIP("a small tmpfs needs root");
    const QString folder = fullDisk ? small.path(QStringLiteral("dataset")) : QDir::current().filePath("drive");
    const QString file = folder + QStringLiteral("/laserData.db");
    QVERIFY(QDir().mkpath(folder));
    const QString source = QStringLiteral("gone");
    QVERIFY(addSourceConnection(source, file, QStringLiteral("shift")));
    const auto cleanup = qScopeGuard([&] {
      QSqlDatabase::removeDatabase(source);
      QFile::remove(folder);
      QDir(folder).removeRecursively();
    });
    NotedQueue rows(source, QStringLiteral("shift"), noon);
    QVERIFY(rows.postAndWrite(50));
    // Past the check after the last row: every row before the loss passed it.
    const uint64_t checks = rows.queue.fileChecks();
    QVERIFY(QTest::qWaitFor([&] { return rows.queue.fileChecks() > checks; }, 20000));

    // Held open, the lost file and its log keep their space on the full disk.
    std::vector<std::unique_ptr<QFile>> held;
    for (const char *suffix : {"", "-wal", "-shm"}) {
      held.push_back(std::make_unique<QFile>(file + QLatin1String(suffix)));
      QVERIFY(held.back()->open(QIODevice::ReadOnly));
      QVERIFY(QFile::remove(held.back()->fileName()));
    }
    if (fullDisk) {
      QVERIFY(small.fill());
    } else {
      QVERIFY(QDir(folder).removeRecursively());
      QFile inTheWay(folder);
      QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    }
    const int firstAfter = rows.next;
    QVERIFY(rows.postUntil([&] { return !rows.losses.isEmpty() && !rows.failures.isEmpty(); }));
    QVERIFY(rows.postAndWrite(20));
    QVERIFY(rows.resumed.isEmpty());

    QVERIFY(fullDisk ? small.giveSpaceBack() : QFile::remove(folder));
    QVERIFY2(rows.postUntil([&] { return !rows.resumed.isEmpty(); }), qPrintable(rows.failures.join(" / ")));
    QVERIFY(rows.postAndWrite(20));
    // A new file is said to take the rows only when one was made.
    QCOMPARE(rows.losses.size(), 1);
    QCOMPARE(rows.losses.first().reopened, fullDisk);
    QCOMPARE(rows.losses.first().openError, fullDisk ? QString() : QStringLiteral("unable to open database file"));
    QCOMPARE(rows.failures, QStringList{fullDisk ? QStringLiteral("database or disk is full")
                                                 : QStringLiteral("unable to open database file")});
    QCOMPARE(rows.resumed.size(), 1);
    // Every row from the loss on: told lost up to the first one stored, stored from there on.
    const int lost = int(rows.resumed.first());
    QCOMPARE(sortedRangesInFile(file, rows.table), counting(firstAfter + lost, rows.next - firstAfter - lost));
  }

  // The file is renamed away to archive it while the disk is full, with rows in its log: the log
  // cannot be copied into the archive, and it is the only copy of those rows. The archive opens
  // whole with every row written before the rename; the rows from then on are stored in the new
  // file once space is freed, or counted among the rows told lost.
  void renameOnAFullDiskKeepsTheLog() {
    // Room for the log of the rows before the rename, and as much again after it: each row takes
    // a page or more of the log, which is copied into its file only every thousand pages.
    SmallFileSystem small(3000);
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    const QString file = small.path(QStringLiteral("laserData.db"));
    const QString archive = small.path(QStringLiteral("archived.db"));
    const QString source = QStringLiteral("renamed");
    QVERIFY(addSourceConnection(source, file));
    const auto cleanup = qScopeGuard([&] { QSqlDatabase::removeDatabase(source); });
    NotedQueue rows(source, QStringLiteral("shift"), noon);
    // Rows in the log, none of them in the file yet: fewer than a copy of the log is made for.
    QVERIFY(rows.postAndWrite(120));
    const int before = rows.next;
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > QFileInfo(file).size());
    QVERIFY(small.fill());
    QVERIFY(QFile::rename(file, archive));
    QVERIFY(rows.postUntil([&] { return !rows.losses.isEmpty(); }));
    // Where the archive went, and where its last rows are, and why they are not in it.
    QCOMPARE(rows.losses.size(), 1);
    QCOMPARE(rows.losses.first().movedTo, QFileInfo(archive).canonicalFilePath());
    QCOMPARE(rows.losses.first().logKeptAt, QFileInfo(archive).canonicalFilePath() + QStringLiteral("-wal"));
    QCOMPARE(rows.losses.first().logError, QStringLiteral("database or disk is full"));
    QVERIFY(rows.losses.first().reopened);
    QVERIFY(small.giveSpaceBack());
    QVERIFY(rows.postUntil([&] { return !rows.resumed.isEmpty(); }));
    QVERIFY(rows.postAndWrite(20));

    // The archive whole, with every row written before the rename.
    {
      QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("archive"));
      reader.setDatabaseName(archive);
      QVERIFY(reader.open());
      QCOMPARE(integrityOf(reader), QStringLiteral("ok"));
      reader.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("archive"));
    QCOMPARE(sortedRangesInFile(archive, rows.table), counting(0, before));
    const int lost = int(rows.resumed.first());
    QCOMPARE(sortedRangesInFile(file, rows.table), counting(before + lost, rows.next - before - lost));
  }
};

QTEST_GUILESS_MAIN(TestMeasurementRowQueue)
#include "test_measurement_row_queue.moc"
