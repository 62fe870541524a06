#include "emulator_common.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace emucommon {

namespace {
speed_t speedFor(uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B230400;
  }
}
}  // namespace

PtyTerminal::~PtyTerminal() { close(); }

bool PtyTerminal::open(const std::string &linkPath, uint32_t baudRate) {
  close();
  m_linkPath = linkPath;
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&tio, speedFor(baudRate));
    ::cfsetospeed(&tio, speedFor(baudRate));
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // openpty's descriptors would pass to every program a test starts (the program under test,
  // xdotool): a copy of the master there keeps the terminal alive past our hang-up, so the
  // driver never sees it.
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  m_master = master;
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

void PtyTerminal::close() {
  if (m_slaveKeepAlive >= 0) ::close(m_slaveKeepAlive);
  if (m_master >= 0) ::close(m_master);
  m_slaveKeepAlive = m_master = -1;
}

void PtyTerminal::unlink() {
  if (!m_linkPath.empty()) ::unlink(m_linkPath.c_str());
}

bool parsePeriodic(const char *text, Periodic &out) {
  if (std::sscanf(text, "%d:%d", &out.everyS, &out.ms) != 2) return false;
  return out.everyS > 0 && out.ms >= 0;
}

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace emucommon
