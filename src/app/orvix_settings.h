#pragma once
// The process-wide INI settings object. Four keys have typed accessors; every other key is read
// and written with QSettings::value / setValue and the defaults of the program's key table.
// All keys are used on the GUI thread, except the per-device sample rate, which the acquisition
// task reads and writes through deviceSampleRate / setDeviceSampleRate (safe from any thread).

#include <QObject>
#include <QSettings>
#include <QString>

class OrvixSettings : public QSettings {
  Q_OBJECT
 public:
  // The single object, created on first use as a child of the application object. Its path is
  // fixed from the configuration folder and application name in force at that moment.
  static OrvixSettings *instance();
  ~OrvixSettings() override;

  bool enableAutoCheckForUpdate() const;
  void setEnableAutoCheckForUpdate(bool enable);
  bool enableDebugON() const;
  void setEnableDebugON(bool enable);
  double realData() const;  // mm, reference distance of the accuracy test; 0 when off
  void setRealData(double distanceMm);
  double deviation() const;
  void setDeviation(double deviation);

  // The sample rate last configured for one device, keyed by its serial-number digits (0 when
  // never stored). Each call works on a QSettings object of its own on the same file, which Qt
  // keeps consistent with this one; so these two may be called from any thread.
  int deviceSampleRate(const QString &serialDigits) const;
  void setDeviceSampleRate(const QString &serialDigits, int sampleRate);

 private:
  explicit OrvixSettings(const QString &path, QObject *parent);

  static OrvixSettings *s_instance;
  const QString m_keyAutoCheckForUpdate;
  const QString m_keyDebugON;
  const QString m_keyRealData;
  const QString m_keyDeviation;
  const QString m_path;  // read from worker threads; never changes after construction
};

class OrvixGlobal : public QObject {
  Q_OBJECT
 public:
  OrvixGlobal() = delete;

  // The per-user configuration folder: Qt's AppConfigLocation with "/MARIVO" inserted before its
  // last component (~/.config/MARIVO/<app> on Linux); created when missing.
  static QString configDirectory();
  // Creates a folder and every missing folder above it; returns the path.
  static QString makePath(const QString &path);
  // "<program folder>/models/models.json"; logs the path, creates nothing.
  static QString modelsFilePath();
};
