#pragma once
// An X server of a test's own, for a screen test that needs a screen of a given size: Xvfb,
// started before the application object on a display number that the server picks itself
// (-displayfd), so that tests run at the same time never share or race for a display. DISPLAY
// names it while the object lives; the server ends with the object.

#include <QByteArray>
#include <QSize>

#include <sys/types.h>

class PrivateXServer {
 public:
  // Starts the server and waits until it takes connections. Call it before the QApplication
  // exists: the application connects to DISPLAY once, when it is created.
  explicit PrivateXServer(const QSize &screen);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer &) = delete;
  PrivateXServer &operator=(const PrivateXServer &) = delete;

  bool isRunning() const { return m_pid > 0; }
  const QByteArray &display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  QByteArray m_display;
  QByteArray m_oldDisplay;
  bool m_hadDisplay = false;
};
