// The database worker against a real MariaDB server that the test starts itself, and in SQLite
// only mode: rows on the server, the cache while the server is down, the push once it is back,
// one row per serial number, a stop with a full queue (also one queued behind a busy worker), a
// record nobody takes, the password file; and no object used or destroyed off its own thread.
#include "data_interface.h"
#include "data_manager.h"
#include "database_config.h"
#include "db_object.h"
#include "device_test_support.h"
#include "mariadb_server.h"
#include "test_environment.h"
#include "thread_handover.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

namespace {
DataHandle lidarRecord(const QString &serial, double range) {
  auto record = QSharedPointer<LidarDataInterface>::create();
  record->setData({serial, QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("RV7"), 1.5, range, 80.0});
  return record;
}

// A record type whose insert no database accepts.
class BrokenRecord : public LidarDataInterface {
 public:
  QString insertSql(SqlDialect) const override { return QStringLiteral("INSERT INTO nowhere VALUES (?)"); }
};

// serialNum -> range of every row of LidarDataTable on a connection of the test's own.
QMap<QString, double> rowsOf(const QString &connection) {
  QMap<QString, double> rows;
  QSqlQuery query(QSqlDatabase::database(connection));
  if (!query.exec(QStringLiteral("SELECT serialNum, `range` FROM LidarDataTable").replace(
          QLatin1Char('`'), QSqlDatabase::database(connection).driverName() == QLatin1String("QMYSQL") ? QLatin1Char('`') : QLatin1Char('"'))))
    return rows;
  while (query.next()) rows.insert(query.value(0).toString(), query.value(1).toDouble());
  return rows;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

// Qt's warnings of an object or connection used from a thread not its own, from any thread.
std::mutex warningsMutex;
QStringList threadWarnings;
QtMessageHandler testLogHandler = nullptr;
void recordThreadWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type == QtWarningMsg && (text.contains(QLatin1String("another thread")) ||
                               text.contains(QLatin1String("does not belong to the calling thread")))) {
    std::lock_guard<std::mutex> lock(warningsMutex);
    threadWarnings << text;
  }
  testLogHandler(type, context, text);
}
}  // namespace

class TestDatabaseWorker : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> env;
  std::unique_ptr<MariaDbServer> server;
  DataBaseConifg serverConfig;

  void openServerView() {
    QSqlDatabase view = QSqlDatabase::contains(QStringLiteral("server-view"))
                            ? QSqlDatabase::database(QStringLiteral("server-view"), false)
                            : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("server-view"));
    view.setHostName(serverConfig.host);
    view.setPort(serverConfig.port);
    view.setDatabaseName(serverConfig.dbName);
    view.setUserName(serverConfig.user);
    view.setPassword(serverConfig.password);
    view.close();
    QVERIFY(view.open());
  }
  void openCacheView() {
    QSqlDatabase cache = QSqlDatabase::contains(QStringLiteral("cache-view"))
                             ? QSqlDatabase::database(QStringLiteral("cache-view"), false)
                             : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cache-view"));
    cache.setDatabaseName(QStringLiteral("dataset/factory.db"));
    QVERIFY(cache.open());
  }

 private slots:
  void initTestCase() {
    LogCapture::install();
    testLogHandler = qInstallMessageHandler(recordThreadWarnings);
    env = std::make_unique<TestEnvironment>();
    server = std::make_unique<MariaDbServer>();
    QVERIFY2(server->start(), qPrintable(server->error()));
    // The password reaches the worker through a file only its owner may read.
    QFile file(QStringLiteral("db-password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("s3cret-for-tests\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(server->createAccount(QStringLiteral("factory"), QStringLiteral("marivo"), QStringLiteral("s3cret-for-tests")));
    QSettings settings(QStringLiteral("worker.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Universal/databaseType"), 1);
    settings.setValue(QStringLiteral("Universal/databasePort"), server->port());
    settings.setValue(QStringLiteral("Universal/databasePasswordFile"), QStringLiteral("db-password"));
    QString error;
    serverConfig = DataBaseConifg::fromSettings(settings, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(serverConfig.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(serverConfig.user, QStringLiteral("marivo"));
    QCOMPARE(serverConfig.dbName, QStringLiteral("factory"));
    QCOMPARE(serverConfig.password, QStringLiteral("s3cret-for-tests"));
    openServerView();
  }
  void cleanupTestCase() { server.reset(); }
  void cleanup() {
    std::lock_guard<std::mutex> lock(warningsMutex);
    const QString warnings = threadWarnings.join(QLatin1Char('\n'));
    threadWarnings.clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
  }

  void passwordFileOthersMayReadIsRefused() {
    QFile file(QStringLiteral("shared-password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("visible\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QString password, error;
    QVERIFY(!readPasswordFile(QStringLiteral("shared-password"), password, error));
    QVERIFY(password.isEmpty());
    QVERIFY(error.contains(QStringLiteral("others")));
  }

  // The password stays empty when its file is refused. The worker must not log in with it, not
  // even where the account would let an empty password in: the server stays unconnected, the
  // records wait in the cache, and the reason is the worker's error (also at its reconnects).
  void refusedPasswordFileStopsTheServerConnection() {
    QVERIFY2(server->createAccount(QStringLiteral("refused"), QStringLiteral("open-door"), QString()),
             qPrintable(server->error()));
    QFile file(QStringLiteral("readable-password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("anything\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QSettings settings(QStringLiteral("refused.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Universal/databaseType"), 1);
    settings.setValue(QStringLiteral("Universal/databasePort"), server->port());
    settings.setValue(QStringLiteral("Universal/databaseName"), QStringLiteral("refused"));
    settings.setValue(QStringLiteral("Universal/databaseUser"), QStringLiteral("open-door"));
    settings.setValue(QStringLiteral("Universal/databasePasswordFile"), QStringLiteral("readable-password"));
    QString error;
    const DataBaseConifg config = DataBaseConifg::fromSettings(settings, &error);
    QVERIFY(config.password.isEmpty());
    QVERIFY2(config.passwordError.contains(QStringLiteral("may be read by others")), qPrintable(config.passwordError));
    QCOMPARE(error, config.passwordError);

    LogCapture::install().clear();
    DataManager manager;
    manager.onUpdateConfig(config);
    manager.addTable(QSharedPointer<LidarDataInterface>::create());
    QVERIFY(!manager.init());
    QVERIFY(waitFor([&manager] { return manager.errorBox() != nullptr; }));
    QCOMPARE(manager.errorBox()->text(), QStringLiteral("无法创建数据库\n原因：%1").arg(config.passwordError));
    manager.startThread();
    // Eleven failed writes make the worker try to reconnect; that is refused for the same reason.
    for (int i = 0; i < 11; ++i) manager.onUpdateData(lidarRecord(QStringLiteral("SN-R%1").arg(i), i));
    QSqlDatabase cache = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refused-cache"));
    cache.setDatabaseName(QStringLiteral("dataset/refused.db"));
    QVERIFY(cache.open());
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("refused-cache")).size() == 11; }));
    const std::string reconnect = QStringLiteral("重新连接数据库失败[%1].").arg(config.passwordError).toStdString();
    QVERIFY(waitFor([&reconnect] { return LogCapture::install().count(reconnect) > 0; }));
    manager.stopThread();

    // Nothing reached the server, where the empty password would have been let in.
    QSqlDatabase door = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("refused-view"));
    door.setHostName(serverConfig.host);
    door.setPort(server->port());
    door.setDatabaseName(QStringLiteral("refused"));
    door.setUserName(QStringLiteral("open-door"));
    QVERIFY(door.open());
    QVERIFY(!door.tables().contains(QStringLiteral("LidarDataTable")));
  }

  void serverDownGoesToTheCacheAndReturnPushesIt() {
    DataManager manager;
    manager.onUpdateConfig(serverConfig);
    manager.addTable(QSharedPointer<LidarDataInterface>::create());
    QVERIFY(manager.init());
    manager.startThread();
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-A"), 1000));
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-A"), 1001));  // the same device: one row, the later one
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("server-view")).value(QStringLiteral("SN-A")) == 1001; }));
    QCOMPARE(rowsOf(QStringLiteral("server-view")).size(), 1);

    server->stop();
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-B"), 2000));
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-A"), 1002));
    openCacheView();
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("cache-view")).size() == 2; }));
    QCOMPARE(rowsOf(QStringLiteral("cache-view")).value(QStringLiteral("SN-A")), 1002.0);

    QVERIFY2(server->start(), qPrintable(server->error()));
    openServerView();
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-C"), 3000));
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("server-view")).size() == 3; }));
    const QMap<QString, double> rows = rowsOf(QStringLiteral("server-view"));
    QCOMPARE(rows.value(QStringLiteral("SN-A")), 1002.0);
    QCOMPARE(rows.value(QStringLiteral("SN-B")), 2000.0);
    QCOMPARE(rows.value(QStringLiteral("SN-C")), 3000.0);
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("cache-view")).isEmpty(); }));
    manager.stopThread();
    // The worker kept to connections of its own.
    QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));
  }

  void stopWithAFullQueueWritesEveryRecord() {
    QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("server-view"))).exec(QStringLiteral("DELETE FROM LidarDataTable")));
    {
      DataManager manager;
      manager.onUpdateConfig(serverConfig);
      manager.addTable(QSharedPointer<LidarDataInterface>::create());
      QVERIFY(manager.init());
      manager.startThread();
      for (int i = 0; i < 200; ++i) manager.onUpdateData(lidarRecord(QStringLiteral("SN-%1").arg(i), i));
      manager.stopThread();
      QVERIFY(!manager.worker()->isRunning());
    }
    QCOMPARE(rowsOf(QStringLiteral("server-view")).size(), 200);
  }

  // The stop is queued behind records that a busy worker has not taken yet: it must not end the
  // thread before they are written. Twice on one manager, so that a restart after a stop works,
  // and the worker ends on the manager's thread without a connection left behind.
  void stopQueuedBehindABusyWorkerWritesEveryRecord() {
    DataBaseConifg config;
    config.dbName = QStringLiteral("busy-stop");
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    {
      DataManager manager;
      manager.onUpdateConfig(config);
      manager.addTable(QSharedPointer<LidarDataInterface>::create());
      for (int round = 0; round < 2; ++round) {
        QVERIFY(manager.init());
        manager.startThread();
        // Keeps the worker busy while the records queue up. The queued call's functor is made
        // here and freed on the worker's thread, handed over by Qt's event queue, which the
        // thread sanitizer cannot see.
        static int busyHandover = 0;
        SCANVALE_HANDOVER_RELEASE(&busyHandover);
        SCANVALE_HANDOVER_UNTRACKED_BEGIN();
        QMetaObject::invokeMethod(
            manager.worker(),
            [] {
              SCANVALE_HANDOVER_ACQUIRE(&busyHandover);
              QThread::msleep(300);
            },
            Qt::QueuedConnection);
        SCANVALE_HANDOVER_UNTRACKED_END();
        for (int i = 0; i < 50; ++i) manager.onUpdateData(lidarRecord(QStringLiteral("R%1-%2").arg(round).arg(i), i));
        manager.stopThread();
        QVERIFY(!manager.worker()->isRunning());
        QCOMPARE(manager.worker()->thread(), QThread::currentThread());
        QCOMPARE(manager.worker()->queuedCount(), 0);
      }
    }
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);
    QSqlDatabase view = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy-view"));
    view.setDatabaseName(QStringLiteral("dataset/busy-stop.db"));
    QVERIFY(view.open());
    QCOMPARE(rowsOf(QStringLiteral("busy-view")).size(), 100);
  }

  void sqliteOnlyModeKeepsOneRowPerSerialAndSetsABadRecordAside() {
    DataBaseConifg config;  // type 0: SQLite only, "dataset/factory.db"
    config.dbName = QStringLiteral("local-only");
    DataManager manager;
    manager.onUpdateConfig(config);
    manager.addTable(QSharedPointer<LidarDataInterface>::create());
    QVERIFY(manager.init());
    manager.startThread();
    auto broken = QSharedPointer<BrokenRecord>::create();
    manager.onUpdateData(broken);
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-1"), 10));
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-1"), 11));
    manager.onUpdateData(lidarRecord(QStringLiteral("SN-2"), 20));
    QSqlDatabase view = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("local-view"));
    view.setDatabaseName(QStringLiteral("dataset/local-only.db"));
    QVERIFY(view.open());
    // The bad record waits aside; the records behind it are written.
    QVERIFY(waitFor([] { return rowsOf(QStringLiteral("local-view")).size() == 2; }));
    QCOMPARE(rowsOf(QStringLiteral("local-view")).value(QStringLiteral("SN-1")), 11.0);
    QVERIFY(manager.waitForSync());
    manager.stopThread();
    QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));
  }
};

QTEST_MAIN(TestDatabaseWorker)
#include "test_database_worker.moc"
