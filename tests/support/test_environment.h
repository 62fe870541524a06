#pragma once
// Points XDG_CONFIG_HOME and the working directory at fresh temporary folders for the lifetime of
// the object, so that tests never touch the user's settings, logs or data. Create one in
// initTestCase() (or at the top of main) before anything reads a path.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment &) = delete;
  TestEnvironment &operator=(const TestEnvironment &) = delete;

  bool isValid() const { return m_config.isValid() && m_work.isValid(); }
  QString configHome() const { return m_config.path(); }
  QString workDir() const { return m_work.path(); }

 private:
  QTemporaryDir m_config;
  QTemporaryDir m_work;
  QByteArray m_oldConfigHome;
  bool m_hadConfigHome = false;
  QString m_oldWorkDir;
};
