/*
 * Runs mariadbd as a child process and manages it as root over one named Qt SQL connection.
 * start() installs the data folder once, launches the server and polls with root logins until one
 * succeeds. That login stays open and createAccount() works through it, so start() must have
 * succeeded first. stop() closes it and ends the process but keeps the folder, the port and the
 * installed flag, so a later start() finds the same databases. Steps that fail return false, with
 * the reason in m_error.
 */
#include "mariadb_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

namespace {
// Listening on port 0 makes the system pick an unused port. The probe gives it up on return, so
// that mariadbd can bind it; 0 means that listening failed.
int freeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) return 0;
  return probe.serverPort();
}
const QString kRootConnection = QStringLiteral("mariadb-test-root");
}  // namespace

MariaDbServer::MariaDbServer() { m_process.setProcessChannelMode(QProcess::MergedChannels); }

MariaDbServer::~MariaDbServer() {
  stop();
  QSqlDatabase::removeDatabase(kRootConnection);
}

bool MariaDbServer::install() {
  if (m_installed) return true;
  QProcess installer;
  installer.setProcessChannelMode(QProcess::MergedChannels);
  installer.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                   QStringLiteral("--user=root"), QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db")});
  if (!installer.waitForFinished(180000) || installer.exitCode() != 0) {
    m_error = QStringLiteral("mariadb-install-db: ") + QString::fromLocal8Bit(installer.readAll()) + installer.errorString();
    return false;
  }
  m_installed = true;
  // Chosen once, together with the install, so that a restarted server keeps its port.
  m_port = freeLoopbackPort();
  return m_port != 0;
}

bool MariaDbServer::start() {
  if (isRunning()) return true;
  if (!m_dir.isValid() || !install()) return false;
  m_process.start(QStringLiteral("/usr/sbin/mariadbd"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                   QStringLiteral("--socket=") + socketPath(), QStringLiteral("--port=%1").arg(m_port),
                   QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--user=root"),
                   QStringLiteral("--skip-name-resolve"), QStringLiteral("--skip-log-bin"),
                   QStringLiteral("--innodb-buffer-pool-size=16M"),
                   // A test server: no disk flush per commit, so that hundreds of rows stay quick
                   // on a busy machine.
                   QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                   QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mysqld.pid")),
                   QStringLiteral("--log-error=") + m_dir.filePath(QStringLiteral("error.log"))});
  if (!m_process.waitForStarted(10000)) {
    m_error = m_process.errorString();
    return false;
  }
  return waitUntilReady(120000);
}

bool MariaDbServer::waitUntilReady(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    // A server that has already exited ends the wait early, and the log tail below is added to the
    // error.
    if (!isRunning()) break;
    {
      // Later rounds reuse the connection that the first one added, as adding the name again would
      // replace it. The false keeps database() from opening it before the user and the socket are
      // set.
      QSqlDatabase root = QSqlDatabase::contains(kRootConnection)
                              ? QSqlDatabase::database(kRootConnection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kRootConnection);
      root.setUserName(QStringLiteral("root"));
      root.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socketPath());
      if (root.open()) return true;
      m_error = root.lastError().text();
    }
    QThread::msleep(200);
  }
  QFile log(m_dir.filePath(QStringLiteral("error.log")));
  if (log.open(QIODevice::ReadOnly)) m_error += QLatin1Char('\n') + QString::fromLocal8Bit(log.readAll().right(2000));
  return false;
}

void MariaDbServer::stop() {
  // Done even when the server has already died, so that the next start() logs in afresh. The false
  // avoids opening a closed connection just to close it.
  if (QSqlDatabase::contains(kRootConnection)) QSqlDatabase::database(kRootConnection, false).close();
  if (!isRunning()) return;
  m_process.terminate();  // SIGTERM: a clean shut-down
  if (!m_process.waitForFinished(60000)) {
    m_process.kill();
    m_process.waitForFinished(10000);
  }
}

bool MariaDbServer::createAccount(const QString &database, const QString &user, const QString &password) {
  QSqlDatabase root = QSqlDatabase::database(kRootConnection);
  QSqlQuery query(root);
  // Test values of the test's own; nothing typed by a person reaches these statements.
  const QStringList statements = {
      QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(database),
      QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(user, password),
      QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'127.0.0.1'").arg(database, user)};
  // In this order, because the grant needs the account. IF NOT EXISTS lets a repeated call pass,
  // but an account that exists keeps its old password.
  for (const QString &sql : statements)
    if (!query.exec(sql)) {
      m_error = query.lastError().text();
      return false;
    }
  return true;
}
