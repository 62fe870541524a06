#pragma once
// What a test that runs the program's own application object prepares: the settings file that
// the application reads first (before it exists), and the results database where the program
// opens it.

#include "test_environment.h"
#include "test_files.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QString>

// The settings of the executable 'argv0' in the test's settings folder: the language ("en" or
// "zh_CN"), no start-up manual and no automatic update check.
inline bool writeApplicationSettings(const TestEnvironment &env, const char *argv0, const QString &language) {
  const QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
  const QString settingsDir = env.configHome() + QStringLiteral("/MARIVO/") + name;
  QDir().mkpath(settingsDir);
  const QByteArray stored = language == QLatin1String("en") ? "en-English" : "zh_CN-\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87";
  return testfiles::write(settingsDir + QLatin1Char('/') + name + QStringLiteral(".ini"),
                          "[Universal]\nshowUser=true\nenableAutoCheckForUpdate=false\nlanguage=" + stored + "\n");
}

// The results database on the default connection, in the working folder, as main opens it.
inline bool openResultsDatabase(const TestEnvironment &env) {
  QDir(env.workDir()).mkpath(QStringLiteral("dataset"));
  QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  database.setDatabaseName(QDir(env.workDir()).filePath(QStringLiteral("dataset/laserData.db")));
  return database.open();
}
