// The program's entry: brings the program up in a fixed order (loggers, application object with
// translators, start-up manual and main window, font, start dialog, results database), runs the
// start dialog and then the event loop, and takes the program down in a fixed order.
//
// Exit codes: 1 when the results database cannot be opened, 0 when the start dialog is
// cancelled, otherwise the event loop's.

#include "SimpleSocket.h"
#include "level_loggers.h"
#include "orvix_application.h"
#include "orvix_login_dlg.h"
#include "results_file.h"
#include "selog.h"

#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>

#include <spdlog/spdlog.h>

#include <memory>

namespace {
// The program asks for the font it was designed with; where that is missing (every Linux
// machine), the installed CJK font stands in so that Chinese text renders.
void setApplicationFont() {
  const QString family = QStringLiteral("Microsoft YaHei");
  QFont::insertSubstitutions(family, {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  QApplication::setFont(QFont(family, 10, -1, false));
}

// Qt's default connection on "dataset/laserData.db" in the working directory; it stays open for
// the whole run, and the results database takes it from there.
bool openResultsDatabase(QString &error) {
  QDir().mkpath(QStringLiteral("dataset"));
  QSqlDatabase database = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                              ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  database.setDatabaseName(QStringLiteral("dataset/laserData.db"));
  if (database.open()) return true;
  error = database.lastError().text();
  return false;
}
}  // namespace

int main(int argc, char *argv[]) {
  initLoggers();
  levelLogger(LogInfo).info("程序启动");
  SeLog::info("程序启动");

  auto application = std::make_unique<OrvixApplication>(argc, argv);
  setApplicationFont();
  auto loginDialog = std::make_unique<OrvixLoginDlg>();

  QString databaseError;
  if (!openResultsDatabase(databaseError)) {
    QMessageBox::critical(nullptr, QObject::tr("严重错误"), QObject::tr("无法创建数据库\n原因：%1").arg(databaseError),
                          QMessageBox::Ok);
    levelLogger(LogInfo).info("连数据库失败，程序退出");
    spdlog::shutdown();
    loginDialog.reset();
    application.reset();
    return 1;
  }

  int exitCode = 0;
  if (loginDialog->exec() == QDialog::Accepted)
    exitCode = QApplication::exec();
  else
    QCoreApplication::quit();

  kvlidar::CSimpleSocket::cleanupNetwork();
  // Leaves the six level loggers usable: the tables keep their loggers alive.
  spdlog::shutdown();
  levelLogger(LogInfo).info("程序退出");
  SeLog::info("程序退出");

  // The application deletes the main window, whose destructor stops a running acquisition.
  loginDialog.reset();
  application.reset();
  // After the main window, whose row writer holds the file too: a file renamed away since its
  // last check keeps the rows of the log.
  QSqlDatabase database = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
  results_file::close(database);
  return exitCode;
}
