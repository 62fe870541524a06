#include "private_x_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A loaded machine may take a while to start the server; a server that never answers fails the
// test rather than hanging it.
constexpr int kStartTimeoutMs = 30000;

void stopServer(pid_t pid) {
  kill(pid, SIGTERM);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}
}  // namespace

PrivateXServer::PrivateXServer(const QSize &screen) {
  int ready[2];
  if (pipe(ready) != 0) return;
  const std::string geometry = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
  const std::string readyFd = std::to_string(ready[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return;
  }
  // The server writes its display number, then a line break, once it takes connections.
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  for (;;) {
    if (poll(&waiting, 1, kStartTimeoutMs) <= 0) break;
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    stopServer(pid);
    return;
  }
  m_pid = pid;
  m_display = QByteArray(":") + QByteArray::fromStdString(number);
  m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
  m_oldDisplay = qgetenv("DISPLAY");
  qputenv("DISPLAY", m_display);
}

PrivateXServer::~PrivateXServer() {
  if (m_pid <= 0) return;
  if (m_hadDisplay)
    qputenv("DISPLAY", m_oldDisplay);
  else
    qunsetenv("DISPLAY");
  stopServer(m_pid);
}
