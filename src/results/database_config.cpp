/*
 * Builds the worker's configuration from the settings, each missing key keeping the struct's
 * default, and then loads the password from its file. A refused file still yields a complete
 * configuration, so callers must look at passwordError.
 */
#include "database_config.h"

#include <QFile>
#include <QFileInfo>

bool readPasswordFile(const QString &fileName, QString &password, QString &error) {
  const QFileInfo info(fileName);
  if (!info.isFile()) {
    error = QStringLiteral("password file %1 not found").arg(fileName);
    return false;
  }
  // One of these bits is enough to refuse the file: mode 0640 fails on the group's read bit, 0600
  // passes.
  const QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  if (info.permissions() & shared) {
    error = QStringLiteral("password file %1 may be read by others; make it readable by its owner only").arg(fileName);
    return false;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("password file %1 cannot be read: %2").arg(fileName, file.errorString());
    return false;
  }
  // Trimming drops the line end, and also blanks around the password. An empty file counts as read
  // and gives an empty password.
  password = QString::fromUtf8(file.readLine()).trimmed();
  return true;
}

DataBaseConifg DataBaseConifg::fromSettings(const QSettings &settings, QString *error) {
  DataBaseConifg config;
  config.type = settings.value(QStringLiteral("Universal/databaseType"), config.type).toInt();
  config.host = settings.value(QStringLiteral("Universal/databaseHost"), config.host).toString();
  config.port = settings.value(QStringLiteral("Universal/databasePort"), config.port).toInt();
  config.dbName = settings.value(QStringLiteral("Universal/databaseName"), config.dbName).toString();
  config.user = settings.value(QStringLiteral("Universal/databaseUser"), config.user).toString();
  const QString passwordFile = settings.value(QStringLiteral("Universal/databasePasswordFile")).toString();
  // The file is read before 'error' is tested, so a null 'error' still leaves the reason in
  // passwordError. On success *error is not touched.
  if (!passwordFile.isEmpty() && !readPasswordFile(passwordFile, config.password, config.passwordError) && error)
    *error = config.passwordError;
  return config;
}
