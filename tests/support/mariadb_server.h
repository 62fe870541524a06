#pragma once
// A MariaDB server of the test's own: a fresh data folder made by mariadb-install-db, then
// mariadbd on a private socket and a free loopback port, run as root (--user=root), stopped and
// started again on the same folder and port by the test. No system service is touched.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class MariaDbServer {
 public:
  MariaDbServer();
  ~MariaDbServer();

  // Installs the data folder and starts the server; false with error() when either failed.
  bool start();
  void stop();
  bool isRunning() const { return m_process.state() == QProcess::Running; }
  // Creates the database and an account that may use it from the loopback address.
  bool createAccount(const QString &database, const QString &user, const QString &password);

  int port() const { return m_port; }
  QString socketPath() const { return m_dir.filePath(QStringLiteral("mysqld.sock")); }
  QString error() const { return m_error; }

 private:
  bool install();
  bool waitUntilReady(int timeoutMs);

  QTemporaryDir m_dir;
  QProcess m_process;
  int m_port = 0;
  bool m_installed = false;
  QString m_error;
};
