#include "pty_pair.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::~PtyPair() { close(); }

bool PtyPair::open(const std::string &linkPath) {
  close();
  m_linkPath = linkPath;
  return recreate();
}

bool PtyPair::recreate() {
  closeDescriptors();
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  m_master = master;
  // The slave stays open on our side too: without it, the master reads EIO between the time the
  // code under test closes the port and opens it again.
  m_slaveKeepAlive = slave;
  m_slavePath = name;
  if (!m_linkPath.empty()) {
    const std::string temp = m_linkPath + ".new";
    ::unlink(temp.c_str());
    if (::symlink(m_slavePath.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), m_linkPath.c_str()) != 0) {
      close();
      return false;
    }
  }
  return true;
}

void PtyPair::closeDescriptors() {
  if (m_slaveKeepAlive >= 0) ::close(m_slaveKeepAlive);
  if (m_master >= 0) ::close(m_master);
  m_slaveKeepAlive = -1;
  m_master = -1;
}

void PtyPair::hangUp() {
  closeDescriptors();
  // A dangling link would lead code that reopens it to whichever terminal the system hands the
  // slave's number next, another test's or program's port.
  if (!m_linkPath.empty()) ::unlink(m_linkPath.c_str());
}

void PtyPair::close() {
  hangUp();
  m_slavePath.clear();
}

bool PtyPair::write(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfd{m_master, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

std::string PtyPair::read(size_t maxBytes, int timeoutMs) {
  std::string out;
  if (m_master < 0) return out;
  pollfd pfd{m_master, POLLIN, 0};
  if (::poll(&pfd, 1, timeoutMs) <= 0 || !(pfd.revents & POLLIN)) return out;
  out.resize(maxBytes);
  const ssize_t n = ::read(m_master, &out[0], maxBytes);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string PtyPair::readExactly(size_t n, int timeoutMs) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string out;
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    out += read(n - out.size(), static_cast<int>(left));
  }
  return out;
}
