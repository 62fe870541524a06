/*
 * The constructor records the old variable and directory before it changes either, and the
 * destructor puts both back, telling an unset variable from an empty one.
 */
#include "test_environment.h"

#include <QDir>

TestEnvironment::TestEnvironment() {
  m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
  m_oldWorkDir = QDir::currentPath();
  if (!isValid()) return;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
  QDir::setCurrent(m_work.path());
}

TestEnvironment::~TestEnvironment() {
  QDir::setCurrent(m_oldWorkDir);
  if (m_hadConfigHome)
    qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
  else
    qunsetenv("XDG_CONFIG_HOME");
}
