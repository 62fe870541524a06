#include "serial.h"

#include "serial_custom_baud.h"
#include "thread_helpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What is left of a time budget of totalMs that began at start; 0 means no limit.
int64_t remainingMs(uint64_t totalMs, Clock::time_point start) {
  if (totalMs == 0) return int64_t(kWaitForever);
  return int64_t(totalMs) - msSince(start);
}

// poll() time-out for a wait of timeoutMs; kWaitForever waits without limit.
int pollTimeout(int64_t timeoutMs) {
  if (timeoutMs >= int64_t(kWaitForever)) return -1;
  return timeoutMs < 0 ? 0 : int(timeoutMs);
}

bool standardSpeed(uint32_t baudrate, speed_t &speed) {
  static const struct {
    uint32_t rate;
    speed_t speed;
  } kRates[] = {
      {50, B50},         {75, B75},           {110, B110},         {134, B134},         {150, B150},
      {200, B200},       {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto &entry : kRates) {
    if (entry.rate == baudrate) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

bytesize_t normalisedByteSize(bytesize_t bytesize) {
  switch (bytesize) {
    case fivebits:
    case sixbits:
    case sevenbits:
    case eightbits:
      return bytesize;
  }
  return eightbits;
}

uint32_t characterTimeMs(uint32_t baudrate, bytesize_t bytesize, parity_t parity, stopbits_t stopbits) {
  if (baudrate == 0) return 0;
  const uint32_t bits = 1 + uint32_t(normalisedByteSize(bytesize)) + (parity != parity_none ? 1 : 0) +
                        (stopbits == stopbits_one ? 1 : 2);
  return (bits * 1000 + baudrate - 1) / baudrate;
}

}  // namespace

class Serial::SerialImpl {
 public:
  SerialImpl(const std::string &port, uint32_t baudrate, bytesize_t bytesize, parity_t parity,
             stopbits_t stopbits, flowcontrol_t flowcontrol)
      : port_(port), baudrate_(baudrate), bytesize_(normalisedByteSize(bytesize)), parity_(parity),
        stopbits_(stopbits), flowcontrol_(flowcontrol) {
    // The wake-up descriptor and the wait set live as long as the port object, so that close()
    // can wake a thread that waits for bytes without tearing down what it waits on.
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ >= 0 && wakeFd_ >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = wakeFd_;
      ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    }
  }

  ~SerialImpl() {
    close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
  }

  bool open();
  void close();
  // Open, and the device has not hung up: a port whose device went away cannot carry bytes even
  // if the device has come back meanwhile under the same name.
  bool isOpen() const {
    const int fd = fd_.load();
    return open_.load() && fd >= 0 && !hungUp(fd);
  }
  size_t available();
  void flush();
  int waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut);
  size_t read(uint8_t *buffer, size_t n);
  size_t write(const uint8_t *data, size_t n);
  bool setDTR(bool level);
  void applyTimeouts(const PortTimeouts &timeouts);
  uint32_t byteTime() const { return byteTimeNs_; }
  int lastError() const { return lastError_.load(); }
  const std::string &port() const { return port_; }
  uint32_t baudrate() const { return baudrate_; }

 private:
  bool configure(int fd);
  bool takeLineError(int fd);
  void fail(int systemError) { lastError_ = errorCode(systemError); }
  void failCode(int code) { lastError_ = code; }
  // The descriptor of the open port, or -1 (and the error "not open") when it is closed.
  int openDescriptor() {
    const int fd = fd_.load();
    if (open_ && fd >= 0) return fd;
    failCode(NotOpenError);
    return -1;
  }
  // True when the device has hung up or gone away; checked before every wait because an edge-
  // triggered wait would not see a hang-up that happened before it started.
  static bool hungUp(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  const std::string port_;
  const uint32_t baudrate_;
  const bytesize_t bytesize_;
  const parity_t parity_;
  const stopbits_t stopbits_;
  const flowcontrol_t flowcontrol_;

  std::atomic<int> fd_{-1};
  std::atomic<bool> open_{false};
  std::atomic<int> lastError_{NoError};
  int epollFd_ = -1;
  int wakeFd_ = -1;

  // Effective time-outs in milliseconds. The inter-byte gap and the write multiplier follow the
  // character time; the others come from the caller's PortTimeouts.
  PortTimeouts timeouts_;
  bool timeoutsGiven_ = false;
  uint32_t interByteMs_ = 0;
  uint32_t readConstantMs_ = 2000;
  uint32_t readMultiplierMs_ = 0;
  uint32_t writeConstantMs_ = 2000;
  uint32_t writeMultiplierMs_ = 0;
  uint32_t byteTimeNs_ = 0;

  // Line-error counters at the last check; devices without them (pseudo-terminals) never report
  // a line error.
  std::mutex icountMutex_;
  bool icountSupported_ = true;
  serial_icounter_struct icount_{};

 public:
  // Reads run under readLock, writes under writeLock; flush takes both, read first.
  std::mutex readLock;
  std::mutex writeLock;
};

bool Serial::SerialImpl::open() {
  if (port_.empty()) {
    failCode(DeviceNotFoundError);
    errno = ENOENT;
    return false;
  }
  if (open_) {
    const int current = fd_.load();
    if (current >= 0 && !hungUp(current)) return true;
    // The device hung up (unplugged, maybe plugged in again): start over from the path.
    close();
  }
  if (baudrate_ == 0) {
    failCode(UnsupportedOperationError);
    errno = EINVAL;
    return false;
  }
  const std::string path = devicePath(port_);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  // Exclusive use: TIOCEXCL turns away other programs, the advisory lock also other port objects
  // of privileged processes, which TIOCEXCL lets through.
  int error = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = (errno == EWOULDBLOCK) ? EBUSY : errno;
  } else if (!configure(fd)) {
    error = errno;
  } else if (::ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    fail(error);
    errno = error;
    return false;
  }
  if (epollFd_ >= 0) {
    // Edge-triggered: a wait wakes on each arrival of new bytes, not merely while some are queued,
    // which is what lets waitForBytes time out between bytes of a trickle.
    uint64_t drained = 0;
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
  }
  fd_ = fd;
  open_ = true;
  lastError_ = NoError;
  return true;
}

bool Serial::SerialImpl::configure(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;

  tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  tio.c_oflag &= ~tcflag_t(OPOST);
  tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CREAD | CLOCAL;
  switch (bytesize_) {
    case fivebits: tio.c_cflag |= CS5; break;
    case sixbits: tio.c_cflag |= CS6; break;
    case sevenbits: tio.c_cflag |= CS7; break;
    case eightbits: tio.c_cflag |= CS8; break;
  }
  switch (parity_) {
    case parity_none: break;
    case parity_odd: tio.c_cflag |= PARENB | PARODD; break;
    case parity_even: tio.c_cflag |= PARENB; break;
    case parity_mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case parity_space: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  if (parity_ != parity_none) tio.c_iflag |= INPCK;
  // termios has no one and a half stop bits; two is the nearest that still reads every frame.
  if (stopbits_ != stopbits_one) tio.c_cflag |= CSTOPB;
  if (flowcontrol_ == flowcontrol_software) tio.c_iflag |= IXON | IXOFF;
  if (flowcontrol_ == flowcontrol_hardware) tio.c_cflag |= CRTSCTS;
  // Reads never block in the line discipline; every wait is a poll with our own time-outs.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;

  speed_t speed = B38400;
  const bool standard = standardSpeed(baudrate_, speed);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  if (!standard) {
    const int error = detail::setCustomBaudRate(fd, baudrate_);
    if (error != 0) {
      errno = error;
      return false;
    }
  }

  // RTS stays low unless the hardware handshake drives it. Devices without modem lines refuse
  // this, which does not keep the port from working.
  if (flowcontrol_ != flowcontrol_hardware) {
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &rts);
  }

  const uint32_t charMs = characterTimeMs(baudrate_, bytesize_, parity_, stopbits_);
  byteTimeNs_ = byteTimeNs(baudrate_, bytesize_, parity_, stopbits_);
  interByteMs_ = charMs;
  writeMultiplierMs_ = charMs;
  readMultiplierMs_ = 0;
  readConstantMs_ = 2000;
  writeConstantMs_ = 2000;
  // A reopened port keeps the caller's time-outs instead of falling back to the defaults.
  if (timeoutsGiven_) {
    readConstantMs_ = timeouts_.read_timeout_constant;
    readMultiplierMs_ = timeouts_.read_timeout_multiplier;
    writeConstantMs_ = timeouts_.write_timeout_constant;
  }

  {
    std::lock_guard<std::mutex> guard(icountMutex_);
    icountSupported_ = ::ioctl(fd, TIOCGICOUNT, &icount_) == 0;
  }
  if (::tcflush(fd, TCIOFLUSH) != 0) return false;
  return true;
}

void Serial::SerialImpl::applyTimeouts(const PortTimeouts &timeouts) {
  timeouts_ = timeouts;
  timeoutsGiven_ = true;
  if (!open_) return;
  readConstantMs_ = timeouts.read_timeout_constant;
  readMultiplierMs_ = timeouts.read_timeout_multiplier;
  writeConstantMs_ = timeouts.write_timeout_constant;
}

void Serial::SerialImpl::close() {
  // Wake any thread in waitForBytes first; it sees the cleared flag and returns -2.
  const bool wasOpen = open_.exchange(false);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  }
  if (!wasOpen) return;
  const int fd = fd_.exchange(-1);
  if (fd < 0) return;
  if (epollFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  // A pseudo-terminal outlives our descriptor when its other side keeps the slave open; leave it
  // open to others again.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

bool Serial::SerialImpl::takeLineError(int fd) {
  std::lock_guard<std::mutex> guard(icountMutex_);
  if (!icountSupported_) return false;
  serial_icounter_struct now{};
  if (::ioctl(fd, TIOCGICOUNT, &now) != 0) return false;
  const bool error = now.frame != icount_.frame || now.parity != icount_.parity ||
                     now.overrun != icount_.overrun || now.brk != icount_.brk ||
                     now.buf_overrun != icount_.buf_overrun;
  icount_ = now;
  return error;
}

size_t Serial::SerialImpl::available() {
  const int fd = fd_.load();
  if (!open_ || fd < 0) return 0;
  // Bytes that arrived around a framing, parity or overrun error are not trusted.
  if (takeLineError(fd)) {
    ::tcflush(fd, TCIFLUSH);
    return 0;
  }
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) {
    fail(errno);
    return 0;
  }
  return queued > 0 ? size_t(queued) : 0;
}

void Serial::SerialImpl::flush() {
  std::lock_guard<std::mutex> readGuard(readLock);
  std::lock_guard<std::mutex> writeGuard(writeLock);
  const int fd = fd_.load();
  if (open_ && fd >= 0) ::tcflush(fd, TCIOFLUSH);
}

int Serial::SerialImpl::waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) {
  size_t local = 0;
  size_t &count = availableOut ? *availableOut : local;
  count = 0;
  if (!open_) {
    failCode(NotOpenError);
    return -2;
  }
  size_t avail = available();
  while (avail < n) {
    const int fd = fd_.load();
    if (!open_ || fd < 0) {
      count = 0;
      failCode(NotOpenError);
      return -2;
    }
    if (hungUp(fd)) {
      count = avail;
      failCode(ResourceError);
      return -2;
    }
    epoll_event events[2];
    const int ready = ::epoll_wait(epollFd_, events, 2, pollTimeout(timeoutMs));
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      count = avail;
      return -2;
    }
    if (ready == 0) {
      count = 0;
      failCode(TimeoutError);
      return -1;
    }
    // Either new bytes, a hang-up or the wake-up of close(); the checks at the loop's top sort
    // them out.
    avail = available();
  }
  count = avail;
  return 0;
}

size_t Serial::SerialImpl::read(uint8_t *buffer, size_t n) {
  std::lock_guard<std::mutex> guard(readLock);
  const int fd = openDescriptor();
  if (fd < 0) return 0;
  if (!buffer || n == 0) return 0;
  // As a comm port with these time-outs: wait for the first byte up to the total read time, then
  // collect until n bytes, the total time or a gap longer than the inter-byte time.
  const uint64_t totalMs = uint64_t(readConstantMs_) + uint64_t(readMultiplierMs_) * n;
  const auto start = Clock::now();
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buffer + got, n - got);
    if (r > 0) {
      got += size_t(r);
      continue;
    }
    // With VMIN and VTIME at 0 an empty queue reads 0 rather than EAGAIN; only a hung-up tty
    // reads 0 for good.
    if (r == 0 && hungUp(fd)) {
      failCode(ResourceError);
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      failCode(errno == EIO ? ResourceError : ReadError);
      break;
    }
    int64_t waitMs = remainingMs(totalMs, start);
    if (waitMs <= 0) break;
    if (got > 0) waitMs = std::min<int64_t>(waitMs, std::max<uint32_t>(interByteMs_, 1));
    pollfd pfd{fd, POLLIN, 0};
    const int polled = ::poll(&pfd, 1, pollTimeout(waitMs));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    if (!(pfd.revents & POLLIN) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      failCode(ResourceError);
      break;
    }
  }
  return got;
}

size_t Serial::SerialImpl::write(const uint8_t *data, size_t n) {
  std::lock_guard<std::mutex> guard(writeLock);
  const int fd = openDescriptor();
  if (fd < 0) return 0;
  if (!data || n == 0) return 0;
  if (takeLineError(fd)) ::tcflush(fd, TCOFLUSH);
  const uint64_t totalMs = uint64_t(writeConstantMs_) + uint64_t(writeMultiplierMs_) * n;
  const auto start = Clock::now();
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      failCode(errno == EIO ? ResourceError : WriteError);
      break;
    }
    const int64_t waitMs = remainingMs(totalMs, start);
    if (waitMs <= 0) {
      failCode(TimeoutError);
      break;
    }
    pollfd pfd{fd, POLLOUT, 0};
    const int polled = ::poll(&pfd, 1, pollTimeout(waitMs));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      failCode(TimeoutError);
      break;
    }
    if (polled < 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      failCode(ResourceError);
      break;
    }
  }
  return done;
}

bool Serial::SerialImpl::setDTR(bool level) {
  const int fd = openDescriptor();
  if (fd < 0) return false;
  int dtr = TIOCM_DTR;
  if (::ioctl(fd, level ? TIOCMBIS : TIOCMBIC, &dtr) != 0) {
    // A device without modem lines (a pseudo-terminal) refuses the call. That says nothing about
    // the port, so it must not stay behind as the port's last error.
    if (errno != ENOTTY && errno != EINVAL) fail(errno);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

Serial::Serial(const std::string &port, uint32_t baudrate, PortTimeouts timeouts, bytesize_t bytesize,
               parity_t parity, stopbits_t stopbits, flowcontrol_t flowcontrol)
    : pimpl_(new SerialImpl(port, baudrate, bytesize, parity, stopbits, flowcontrol)) {
  if (!port.empty()) pimpl_->open();
  // errno of a failed open stays for the caller's errorCode(-1).
  const int savedErrno = errno;
  pimpl_->applyTimeouts(timeouts);
  errno = savedErrno;
}

Serial::~Serial() = default;

bool Serial::open() { return pimpl_->open(); }
bool Serial::isOpen() { return pimpl_->isOpen(); }
void Serial::close() { pimpl_->close(); }
size_t Serial::available() { return pimpl_->available(); }
void Serial::flush() { pimpl_->flush(); }

int Serial::waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) {
  return pimpl_->waitForBytes(n, timeoutMs, availableOut);
}

std::string Serial::readString(size_t n) {
  std::string bytes(n, '\0');
  bytes.resize(n ? pimpl_->read(reinterpret_cast<uint8_t *>(&bytes[0]), n) : 0);
  return bytes;
}

size_t Serial::writeData(const uint8_t *data, size_t n) { return pimpl_->write(data, n); }
size_t Serial::readData(uint8_t *buffer, size_t n) { return pimpl_->read(buffer, n); }
bool Serial::setDTR(bool level) { return pimpl_->setDTR(level); }
uint32_t Serial::getByteTime() { return pimpl_->byteTime(); }
const char *Serial::DescribeError(bool /*isTcp*/) { return errorText(pimpl_->lastError()); }
const std::string &Serial::port() const { return pimpl_->port(); }
uint32_t Serial::baudrate() const { return pimpl_->baudrate(); }

int Serial::errorCode(int systemError) {
  const int error = systemError == -1 ? errno : systemError;
  switch (error) {
    case 0:
    case EAGAIN:
    case EINPROGRESS:
      return NoError;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
      return DeviceNotFoundError;
    case EACCES:
    case EPERM:
    case EROFS:
      return PermissionError;
    case EBUSY:
      return OpenError;
    case EBADF:
    case EIO:
    case ENODEV:
    case ECANCELED:
      return ResourceError;
    case EINVAL:
    case ENOTTY:
    case EOPNOTSUPP:
    case ENOSYS:
      return UnsupportedOperationError;
    case ETIMEDOUT:
      return TimeoutError;
    default:
      return UnknownError;
  }
}

const char *Serial::errorText(int code) {
  switch (code) {
    case NoError: return "No error";
    case DeviceNotFoundError: return "Device is not found";
    case PermissionError: return "Device is not permission";
    case OpenError: return "Device is already open";
    case WriteError: return "Error writing to device";
    case ReadError: return "Error reading from device";
    case ResourceError: return "Device disappeared from the system";
    case UnsupportedOperationError: return "unsupported operation";
    case TimeoutError: return "Operation timed out";
    case NotOpenError: return "Device is not open";
    default: return "Unknown error";
  }
}

std::string Serial::devicePath(const std::string &port) {
  if (!port.empty() && port[0] == '/') return port;
  return "/dev/" + port;
}

uint32_t Serial::byteTimeNs(uint32_t baudrate, bytesize_t bytesize, parity_t parity, stopbits_t stopbits) {
  if (baudrate == 0) return 0;
  return (1000000000u / baudrate) * characterTimeMs(baudrate, bytesize, parity, stopbits);
}

}  // namespace serial
