#include "orvix_settings.h"

#include "lidar_model_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

OrvixSettings *OrvixSettings::s_instance = nullptr;

OrvixSettings *OrvixSettings::instance() {
  if (s_instance) return s_instance;
  const QString path =
      QStringLiteral("%1/%2.ini").arg(OrvixGlobal::configDirectory(), QCoreApplication::applicationName());
  return new OrvixSettings(path, QCoreApplication::instance());
}

OrvixSettings::OrvixSettings(const QString &path, QObject *parent)
    : QSettings(path, QSettings::IniFormat, parent),
      m_keyAutoCheckForUpdate(QStringLiteral("Universal/enableAutoCheckForUpdate")),
      m_keyDebugON(QStringLiteral("Universal/enableDebugON")),
      m_keyRealData(QStringLiteral("Universal/RealData")),
      m_keyDeviation(QStringLiteral("Universal/Deviation")),
      m_path(path) {
  s_instance = this;
}

OrvixSettings::~OrvixSettings() {
  if (s_instance == this) s_instance = nullptr;
}

bool OrvixSettings::enableAutoCheckForUpdate() const { return value(m_keyAutoCheckForUpdate).toBool(); }
void OrvixSettings::setEnableAutoCheckForUpdate(bool enable) { setValue(m_keyAutoCheckForUpdate, enable); }
bool OrvixSettings::enableDebugON() const { return value(m_keyDebugON).toBool(); }
void OrvixSettings::setEnableDebugON(bool enable) { setValue(m_keyDebugON, enable); }
double OrvixSettings::realData() const { return value(m_keyRealData).toDouble(); }
void OrvixSettings::setRealData(double distanceMm) { setValue(m_keyRealData, distanceMm); }
double OrvixSettings::deviation() const { return value(m_keyDeviation).toDouble(); }
void OrvixSettings::setDeviation(double deviation) { setValue(m_keyDeviation, deviation); }

int OrvixSettings::deviceSampleRate(const QString &serialDigits) const {
  // A QSettings object may only be used by one thread at a time, and this one is also driven by
  // the GUI thread's event loop (deferred writes); a local object on the same file is Qt's
  // supported way to share the file across threads.
  QSettings local(m_path, QSettings::IniFormat);
  return local.value(serialDigits, 0).toInt();
}

void OrvixSettings::setDeviceSampleRate(const QString &serialDigits, int sampleRate) {
  QSettings local(m_path, QSettings::IniFormat);
  local.setValue(serialDigits, sampleRate);
  // The destructor writes the file; the GUI thread's object sees the value through Qt's shared
  // per-file cache.
}

QString OrvixGlobal::configDirectory() {
  QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const int lastSlash = path.lastIndexOf(QLatin1Char('/'));
  path.insert(lastSlash < 0 ? 0 : lastSlash, QStringLiteral("/MARIVO"));
  if (!QDir(path).exists()) makePath(path);
  return path;
}

QString OrvixGlobal::makePath(const QString &path) {
  if (QDir(path).exists()) return path;
  const int lastSlash = path.lastIndexOf(QLatin1Char('/'));
  if (lastSlash < 0) {
    QDir().mkpath(path);
    return path;
  }
  const QString parent = path.left(lastSlash);
  const QString last = path.mid(lastSlash + 1);
  // An empty parent is the root ("/x"): it exists, so the recursion ends there.
  const QString madeParent = parent.isEmpty() ? QString() : makePath(parent);
  if (!last.isEmpty()) QDir(madeParent.isEmpty() ? QStringLiteral("/") : madeParent).mkpath(last);
  return madeParent + QLatin1Char('/') + last;
}

QString OrvixGlobal::modelsFilePath() { return lidarModelsFilePath(); }
