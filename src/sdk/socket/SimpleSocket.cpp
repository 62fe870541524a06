/*
 * Carries a byte channel over one POSIX socket descriptor and turns system errors into the class's
 * own codes. open() creates the descriptor through Initialize, makes it non-blocking for the
 * virtual Open, then sets the time-outs and returns it to blocking. Reads run from readData to
 * Receive and writes from writeData through Send to SendTo, while WaitForData polls for input
 * beforehand. For UDP, both Receive and WaitForData apply the peer filter. The operations share
 * m_socketError and overwrite it, so a caller has to read it straight after the call that failed.
 */
#include "SimpleSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kvlidar {

namespace {

// Set by the first Initialize of the process, cleared by cleanupNetwork. POSIX sockets need no
// library start-up; the flag keeps the start/clean-up contract the program's exit path relies on.
std::atomic<bool> g_networkStarted{false};

using Clock = std::chrono::steady_clock;

// An interrupted send or receive is retried for this long before it gives up with a time-out.
constexpr int64_t kInterruptBudgetUs = 2000999;

// A wait of this many milliseconds has no limit (the lidar library's "forever").
constexpr uint32_t kNoLimitMs = 0xFFFFFFF;

int64_t usSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Repeats a call that a signal interrupted, for up to the interrupt budget; past it the call fails
// with ETIMEDOUT.
template <class Call>
ssize_t retryInterrupted(Call call) {
  const auto start = Clock::now();
  for (;;) {
    const ssize_t r = call();
    if (r >= 0 || errno != EINTR) return r;
    // The budget is looked at after an interruption, so it does not cut short a call that is still
    // blocking; the socket's own time-out does that.
    if (usSince(start) > kInterruptBudgetUs) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

std::string dotted(const sockaddr_in &address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

CSimpleSocket::CSimpleSocket(CSocketType type) : m_socketType(type) {
  // No descriptor exists yet: m_socket stays -1 until Initialize creates one with this family.
  m_addressFamily = (type == SocketTypeTcp6 || type == SocketTypeUdp6) ? AF_INET6 : AF_INET;
}

CSimpleSocket::~CSimpleSocket() {
  // Close() sets m_socket to -1, so a derived destructor that has already called it leaves nothing
  // to close here.
  if (m_socket >= 0) ::close(m_socket);
}

// --- byte channel ---------------------------------------------------------------------------------

bool CSimpleSocket::setAddress(const char *host, uint32_t port) {
  m_host = host ? host : "";
  m_port = port;
  // The new host and port take effect at the next open(), so a connection to the old address is
  // dropped now. The time-outs below are stored without touching a descriptor; open() puts the
  // receive and send values on the socket.
  if (isOpen()) close();
  m_connectTimeout = {2, 50000};
  m_receiveTimeout = {2, 800000};
  m_sendTimeout = {2, 800000};
  return true;
}

bool CSimpleSocket::open() {
  // Both conditions are needed: Close() called directly drops the descriptor but leaves m_open
  // set, and then a new socket has to be made.
  if (m_open && IsSocketValid()) return true;
  if (!IsSocketValid() && !Initialize()) {
    const CSocketError error = m_socketError;
    Close();
    m_open = false;
    m_socketError = error;
    return false;
  }
  // A port number that does not fit 16 bits would otherwise be cut to some other port.
  if (m_port > 0xFFFF) {
    Close();
    m_open = false;
    m_socketError = SocketInvalidPort;
    return false;
  }
  // Non-blocking for the connect, so that an unanswered connect ends after the connect time-out.
  SetNonblocking();
  // The virtual Open does the connecting in a client. In a class that does not override it the
  // base returns true, so open() there just yields a created socket.
  m_open = Open(m_host.c_str(), uint16_t(m_port));
  if (!m_open) {
    // Close() would replace the reason of the failed connect with its own result, so the code is
    // carried across it.
    const CSocketError error = m_socketError;
    Close();
    m_socketError = error;
    return false;
  }
  // These time-outs bound a call only while the socket blocks, which is why SetBlocking follows;
  // on a non-blocking socket an empty receive would return at once instead of waiting up to 2.8 s.
  SetReceiveTimeout(2, 800000);
  SetSendTimeout(2, 800000);
  SetBlocking();
  return m_open;
}

bool CSimpleSocket::isOpen() { return m_open || IsSocketValid(); }

bool CSimpleSocket::PeerHasClosed() const {
  if (m_socket < 0) return false;
  // The peer's end of the stream shows even behind bytes it sent before it closed, which a peek
  // at the next byte would not see.
  pollfd pfd{m_socket, POLLIN | POLLRDHUP, 0};
  // A zero time-out makes poll report the present state at once; no event means the connection
  // shows no sign of having closed.
  if (::poll(&pfd, 1, 0) <= 0) return false;
  if (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
  uint8_t probe = 0;
  // Only plain readability is left here. A peek of 0 bytes means end of stream, and real data
  // stays queued for the next read.
  return ::recv(m_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void CSimpleSocket::close() {
  Close();
  m_open = false;
}

size_t CSimpleSocket::available() {
  if (!IsSocketValid()) return 0;
  int queued = 0;
  // For TCP this is the number of bytes queued; for UDP Linux reports the size of the next
  // datagram, not the sum of all that wait. A failed query counts as nothing available.
  if (::ioctl(m_socket, FIONREAD, &queued) != 0) return 0;
  return queued > 0 ? size_t(queued) : 0;
}

void CSimpleSocket::flush() {
  if (!isOpen() || !IsSocketValid()) return;
  // Only what is queued now: a stream that keeps coming must not keep the caller here.
  uint8_t scratch[4096];
  if (m_socketType == SocketTypeUdp || m_socketType == SocketTypeUdp6) {
    for (int datagrams = 0; datagrams < 1024; ++datagrams) {
      // Each receive removes one whole datagram, even one longer than scratch, because the rest of
      // it is discarded. An interrupted call uses up one of the 1024 passes and the loop goes on.
      if (::recv(m_socket, scratch, sizeof scratch, MSG_DONTWAIT) < 0 && errno != EINTR) break;
    }
    return;
  }
  size_t left = available();
  while (left > 0) {
    const ssize_t r = ::recv(m_socket, scratch, std::min(left, sizeof scratch), MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    left -= size_t(r);
  }
}

int CSimpleSocket::waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) {
  return WaitForData(n, timeoutMs, availableOut);
}

std::string CSimpleSocket::readString(size_t n) {
  std::string bytes(n, '\0');
  // The string is cut to the bytes that really arrived, so a short read gives a shorter string and
  // a failed one an empty string.
  bytes.resize(n ? readData(reinterpret_cast<uint8_t *>(&bytes[0]), n) : 0);
  return bytes;
}

size_t CSimpleSocket::writeData(const uint8_t *data, size_t n) {
  if (!data || n == 0) return 0;
  const int32_t sent = Send(data, n);
  // The channel interface has no negative results, so a failure becomes 0 and the reason stays in
  // m_socketError. A count below n is possible too, and the caller has to send the rest.
  return sent < 0 ? 0 : size_t(sent);
}

size_t CSimpleSocket::readData(uint8_t *buffer, size_t n) {
  if (!buffer || n == 0) return 0;
  // Receive counts in int32_t, so larger requests are capped at INT32_MAX. Its -1 and -2 both
  // become 0 below; a closed peer, a time-out and an empty non-blocking socket differ only in
  // m_socketError.
  const int32_t got = Receive(int32_t(std::min<size_t>(n, INT32_MAX)), buffer);
  return got < 0 ? 0 : size_t(got);
}

const char *CSimpleSocket::DescribeError(bool /*isTcp*/) { return DescribeErrorText(m_socketError); }

// --- socket operations ------------------------------------------------------------------------------

bool CSimpleSocket::Initialize() {
  g_networkStarted = true;
  // A second call keeps the existing descriptor; making another would leak the first.
  if (IsSocketValid()) {
    m_socketError = SocketSuccess;
    return true;
  }
  int type = 0;
  if (m_socketType == SocketTypeTcp || m_socketType == SocketTypeTcp6) type = SOCK_STREAM;
  if (m_socketType == SocketTypeUdp || m_socketType == SocketTypeUdp6) type = SOCK_DGRAM;
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  // SocketTypeInvalid leaves type at 0, which socket() refuses, so that kind fails here.
  m_socket = ::socket(m_addressFamily, type | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    m_socket = -1;
    TranslateSocketError();
    return false;
  }
  m_blocking = true;
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::Close() {
  // The memory is given back even when no socket is open, so a pointer obtained from GetData() is
  // invalid after this call.
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  // The descriptor is released even when close reports an error, so it is never closed twice.
  const int result = ::close(m_socket);
  m_socket = -1;
  // The next descriptor from Initialize starts out blocking, so the flag must not keep the old
  // socket's mode.
  m_blocking = true;
  if (result != 0) {
    TranslateSocketError();
    return false;
  }
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::Shutdown() {
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  if (::shutdown(m_socket, SHUT_WR) != 0) {
    TranslateSocketError();
    return false;
  }
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::Select() { return Select(0, 0); }

bool CSimpleSocket::Select(int32_t timeoutSec, int32_t timeoutUsec) {
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  int timeoutMs = -1;
  if (timeoutSec > 0 || timeoutUsec > 0) {
    // Microseconds are rounded up to whole milliseconds: 2 s and 50000 µs give 2000 + 50 = 2050,
    // and 1 µs gives 1. Rounding down would turn such a short wait into 0, a poll that does not
    // wait. With neither value positive timeoutMs stays -1, which is no limit.
    timeoutMs = int(std::max<int32_t>(timeoutSec, 0) * 1000 + (std::max<int32_t>(timeoutUsec, 0) + 999) / 1000);
  }
  pollfd pfd{m_socket, POLLIN | POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&pfd, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    m_socketError = SocketTimedout;
    return false;
  }
  if (ready < 0) {
    TranslateSocketError();
    return false;
  }
  if (pfd.revents & POLLNVAL) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  if (!(pfd.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP))) return false;
  // A finished connect is writable; whether it succeeded is the pending error.
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
    TranslateSocketError();
    return false;
  }
  // Reading SO_ERROR also clears it, so the code is kept here. For a refused connect, pending is
  // ECONNREFUSED, the stored error becomes 4 and the result is false.
  m_socketError = TranslateError(pending);
  return pending == 0;
}

int CSimpleSocket::WaitForData(size_t n, uint32_t timeoutMs, size_t *countOut) {
  size_t local = 0;
  size_t &count = countOut ? *countOut : local;
  count = 0;
  if (IsSocketValid()) {
    // Rejected datagrams are removed before counting, otherwise their bytes would pass for data
    // the caller can read.
    if (DropRejectedDatagrams() < 0) return -2;
    int queued = 0;
    if (::ioctl(m_socket, FIONREAD, &queued) != 0) {
      TranslateSocketError();
      return -2;
    }
    count = queued > 0 ? size_t(queued) : 0;
    // This quick path reports the true queue size: asking for 10 with 25 queued sets the count to
    // 25. The polling path below sets it to n for TCP and UDP. Asking for 0 bytes on a working
    // socket returns here without waiting.
    if (count >= n) {
      m_socketError = SocketSuccess;
      return 0;
    }
  }
  const auto start = Clock::now();
  for (;;) {
    if (!IsSocketValid()) {
      m_socketError = SocketInvalidSocket;
      return -2;
    }
    // The remaining time is worked out afresh on every pass, so signals and rejected datagrams do
    // not prolong the wait. With a limit of 500 ms and 120 ms gone, poll gets 380. A limit of
    // kNoLimitMs or more leaves pollMs at -1, an endless wait.
    const int64_t elapsedMs = usSince(start) / 1000;
    int pollMs = -1;
    if (timeoutMs < kNoLimitMs) {
      if (elapsedMs > int64_t(timeoutMs)) {
        m_socketError = SocketTimedout;
        return -1;
      }
      pollMs = int(int64_t(timeoutMs) - elapsedMs);
    }
    pollfd pfd{m_socket, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, pollMs);
    if (ready == 0) {
      m_socketError = SocketTimedout;
      return -1;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      TranslateSocketError();
      return -2;
    }
    if (pfd.revents & POLLNVAL) {
      m_socketError = SocketInvalidSocket;
      return -2;
    }
    // When data is readable as well, the error is left for later so that the caller can still
    // fetch what arrived.
    if ((pfd.revents & POLLERR) && !(pfd.revents & POLLIN)) {
      int pending = 0;
      socklen_t length = sizeof pending;
      ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &length);
      m_socketError = pending ? TranslateError(pending) : SocketEunknown;
      return -2;
    }
    if (m_socketType == SocketTypeTcp) {
      // Readable with nothing queued is the end of the stream: the peer has closed, and no byte
      // will come however long the caller waits.
      int queued = 0;
      if (::ioctl(m_socket, FIONREAD, &queued) == 0 && queued == 0) {
        uint8_t probe = 0;
        const ssize_t peeked = ::recv(m_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0) {
          m_socketError = SocketNotconnected;
          return -2;
        }
        if (peeked < 0 && errno != EAGAIN && errno != EINTR) {
          TranslateSocketError();
          return -2;
        }
        // EAGAIN or an interruption says nothing about the peer, so the wait goes on. A positive
        // peek means a byte came in after the queue was measured, and the code carries on as
        // readable.
        if (peeked < 0) continue;
      }
    }
    if (m_socketType == SocketTypeUdp) {
      const int next = DropRejectedDatagrams();
      if (next < 0) return -2;
      // The wake-up may have come from rejected senders alone. Once their datagrams are gone there
      // is nothing to read, and the wait continues with the time that is left.
      if (next == 0 && m_peerFilterOn) continue;
    }
    if (IsIpv4Kind()) {
      // The reader gets whatever has arrived.
      count = n;
      m_socketError = SocketSuccess;
      return 0;
    }
    // TCP and UDP have returned by now; the other kinds wait until all n bytes are queued.
    int queued = 0;
    if (::ioctl(m_socket, FIONREAD, &queued) != 0) {
      int pending = 0;
      socklen_t length = sizeof pending;
      ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &length);
      m_socketError = TranslateError(pending ? pending : errno);
      return -2;
    }
    count = size_t(std::max(queued, 0));
    if (count >= n) {
      m_socketError = SocketSuccess;
      return 0;
    }
    // With some but too few bytes queued poll returns immediately, so this short pause keeps the
    // loop from spinning at full speed.
    std::this_thread::sleep_for(std::chrono::microseconds(5));
  }
}

bool CSimpleSocket::IsSocketValid() { return m_socket >= 0; }

int32_t CSimpleSocket::Receive(int32_t maxBytes, uint8_t *buffer) {
  m_bytesReceived = 0;
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return 0;
  }
  if (maxBytes <= 0) {
    m_socketError = SocketInvalidPointer;
    return 0;
  }
  const bool ownBuffer = buffer == nullptr;
  if (ownBuffer) {
    // The buffer is refilled only when the requested size changes, so after a shorter read its
    // tail can hold older bytes; GetBytesReceived() tells how many are new. A change of size can
    // also invalidate an earlier GetData() pointer.
    if (m_buffer.size() != size_t(maxBytes)) m_buffer.assign(size_t(maxBytes), 0);
    buffer = m_buffer.data();
  }
  m_socketError = SocketSuccess;
  const auto start = Clock::now();
  int32_t result = 0;

  if (m_socketType == SocketTypeTcp) {
    // One successful recv ends the call, so TCP may deliver fewer than maxBytes and a caller that
    // needs an exact count has to repeat it.
    const ssize_t r = retryInterrupted([&] { return ::recv(m_socket, buffer, size_t(maxBytes), int(m_flags)); });
    if (r > 0) {
      result = int32_t(r);
    } else if (r == 0) {
      // The peer has closed: that is a failure of the channel, not an empty read.
      m_socketError = SocketNotconnected;
      result = -1;
    } else if (errno == EAGAIN && !m_blocking) {
      m_socketError = SocketEwouldblock;
      result = -2;
    } else {
      TranslateTransferError();
      result = -1;
    }
  } else if (m_socketType == SocketTypeUdp) {
    // With a peer filter, the receive time-out (or the interrupt budget when none is set) bounds
    // the whole call, however many rejected datagrams arrive meanwhile.
    const int64_t budgetUs = (m_receiveTimeout.sec > 0 || m_receiveTimeout.usec > 0)
                                 ? int64_t(m_receiveTimeout.sec) * 1000000 + m_receiveTimeout.usec
                                 : kInterruptBudgetUs;
    ssize_t r = -1;
    for (;;) {
      sockaddr_in sender{};
      socklen_t length = sizeof sender;
      r = retryInterrupted([&] {
        // recvfrom overwrites length with the size of the sender's address, so each retry must
        // start from the full size again.
        length = sizeof sender;
        return ::recvfrom(m_socket, buffer, size_t(maxBytes), int(m_flags), reinterpret_cast<sockaddr *>(&sender), &length);
      });
      if (r >= 0 && !PassesPeerFilter(sender)) {
        // The budget is checked after each rejected datagram; with the 2.8 s that open() sets it
        // is 2800000 µs. errno is set by hand because the receive itself succeeded, and
        // TranslateTransferError below takes its code from there: time-out when blocking,
        // would-block otherwise.
        if (usSince(start) > budgetUs) {
          r = -1;
          errno = m_blocking ? ETIMEDOUT : EAGAIN;
          break;
        }
        continue;
      }
      // The sender is recorded after the filter has passed it, so a rejected one does not become
      // the address that a UDP server answers.
      if (r >= 0) m_clientAddr = sender;
      break;
    }
    if (r >= 0) {
      // Zero is a valid result here: an empty datagram, not a closed peer as with TCP.
      result = int32_t(r);
    } else {
      TranslateTransferError();
      result = -1;
    }
  } else {
    m_socketError = SocketProtocolError;
  }

  if (result > 0) m_bytesReceived = result;
  // After a failure the socket's own buffer is released, so GetData() returns null instead of the
  // bytes of an earlier receive. The would-block result -2 keeps it.
  if (result == -1 && ownBuffer) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
  }
  return result;
}

int32_t CSimpleSocket::Send(const uint8_t *data, size_t length) {
  m_socketError = SocketSuccess;
  m_bytesSent = 0;
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return 0;
  }
  if (!data || length == 0) {
    if (!data) m_socketError = SocketInvalidPointer;
    // Refused input returns 0 with the reason in m_socketError, whereas a failed transfer returns
    // -1. An empty send with a valid pointer is no error and puts nothing on the wire.
    return 0;
  }
  length = std::min<size_t>(length, INT32_MAX);
  // A connected stream takes no address.
  if (m_socketType == SocketTypeTcp) return SendTo(data, length, nullptr);
  // A UDP socket passes its target with every datagram, and that is the server address.
  if (m_socketType == SocketTypeUdp) return SendTo(data, length, &m_serverAddr);
  m_socketError = SocketProtocolError;
  return 0;
}

int32_t CSimpleSocket::SendTo(const uint8_t *data, size_t length, const sockaddr_in *target) {
  // MSG_NOSIGNAL: a peer that has gone away is an error code here, not a SIGPIPE that ends the
  // program.
  const ssize_t r = retryInterrupted([&] {
    return ::sendto(m_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(target),
                    target ? socklen_t(sizeof *target) : 0);
  });
  if (r < 0) {
    // errno has to be translated before another system call can change it. A blocking send that
    // hits its time-out arrives as EAGAIN and is stored as error 5.
    TranslateTransferError();
    return -1;
  }
  m_socketError = SocketSuccess;
  m_bytesSent = int32_t(r);
  return m_bytesSent;
}

int32_t CSimpleSocket::SendVector(const struct iovec *vector, size_t count) {
  if (!vector) {
    m_socketError = SocketInvalidPointer;
    return 0;
  }
  int32_t total = 0;
  size_t sentBuffers = 0;
  for (size_t i = 0; i < count; ++i) {
    // Every buffer is a send of its own, so over UDP each non-empty one becomes a separate
    // datagram. A failure at the first buffer returns 0; a later one ends the loop and returns the
    // bytes sent up to then. Empty buffers are passed over without stopping.
    const int32_t sent = Send(static_cast<const uint8_t *>(vector[i].iov_base), vector[i].iov_len);
    if (sent < 0 || (sent == 0 && vector[i].iov_len > 0)) {
      if (i == 0) return 0;
      break;
    }
    total += sent;
    ++sentBuffers;
  }
  if (sentBuffers > 0 && m_socketType == SocketTypeTcp) {
    // Push out what Nagle's algorithm holds back: switch no-delay on for one empty send, then
    // restore it.
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    if (::getsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0) {
      const int on = 1;
      ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::send(m_socket, "", 0, MSG_NOSIGNAL);
      ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }
  }
  // Each Send has set m_bytesSent to its own count, so the sum over all buffers replaces it here.
  m_bytesSent = total;
  return total;
}

int32_t CSimpleSocket::SendFile(int32_t destination, int32_t source, off_t *offset, int32_t count) {
  if (!offset || count < 0) {
    m_socketError = SocketInvalidPointer;
    return -1;
  }
  // The read position of source is moved, and stays moved after the call. Both descriptors come
  // from the caller; the socket held by this object is not used.
  if (::lseek(source, *offset, SEEK_SET) < 0) {
    TranslateSocketError();
    return -1;
  }
  uint8_t block[8192];
  int32_t sent = 0;
  while (sent < count) {
    // A count of 20000 goes out as blocks of 8192, 8192 and 3616 bytes. A file that ends before
    // count bytes gives a short read, which fails the call. *offset moves on only after the last
    // block, so on failure it is unchanged although earlier blocks may have been sent.
    const size_t want = std::min<size_t>(sizeof block, size_t(count - sent));
    ssize_t got;
    do {
      got = ::read(source, block, want);
    } while (got < 0 && errno == EINTR);
    if (got != ssize_t(want)) {
      if (got < 0) TranslateSocketError();
      return -1;
    }
    ssize_t out;
    do {
      out = ::send(destination, block, want, MSG_NOSIGNAL);
    } while (out < 0 && errno == EINTR);
    if (out != ssize_t(want)) {
      if (out < 0) TranslateSocketError();
      return -1;
    }
    sent += int32_t(want);
  }
  *offset += sent;
  m_socketError = SocketSuccess;
  return sent;
}

bool CSimpleSocket::Open(const char * /*host*/, uint16_t /*port*/) { return true; }

bool CSimpleSocket::SetBlocking() {
  const int flags = IsSocketValid() ? ::fcntl(m_socket, F_GETFL) : -1;
  // The current flags are read first so that only O_NONBLOCK changes. m_blocking follows once the
  // system has accepted the change, because Receive and TranslateTransferError rely on it to tell
  // a time-out from an empty non-blocking socket.
  if (flags < 0 || ::fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (IsSocketValid()) TranslateSocketError(); else m_socketError = SocketInvalidSocket;
    return false;
  }
  m_blocking = true;
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::SetNonblocking() {
  const int flags = IsSocketValid() ? ::fcntl(m_socket, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    if (IsSocketValid()) TranslateSocketError(); else m_socketError = SocketInvalidSocket;
    return false;
  }
  m_blocking = false;
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::SetTimeoutOption(int option, int32_t seconds, int32_t microseconds) {
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  // The system takes the pair as whole milliseconds: seconds × 1000 + microseconds / 1000.
  const int64_t ms = int64_t(std::max(seconds, 0)) * 1000 + std::max(microseconds, 0) / 1000;
  timeval tv{};
  // 2 s and 800000 µs make 2800 ms, stored as 2 s and 800000 µs; 1500 µs become 1 ms. Negative
  // parts count as 0, and a total below 1 ms becomes zero, which the system takes as no time-out.
  tv.tv_sec = time_t(ms / 1000);
  tv.tv_usec = suseconds_t((ms % 1000) * 1000);
  if (::setsockopt(m_socket, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
    TranslateSocketError();
    return false;
  }
  m_socketError = SocketSuccess;
  return true;
}

bool CSimpleSocket::SetReceiveTimeout(int32_t seconds, int32_t microseconds) {
  // The pair is stored even when there is no socket to set it on. Receive also reads it, as the
  // limit for skipping rejected UDP datagrams.
  m_receiveTimeout = {seconds, microseconds};
  return SetTimeoutOption(SO_RCVTIMEO, seconds, microseconds);
}

bool CSimpleSocket::SetSendTimeout(int32_t seconds, int32_t microseconds) {
  m_sendTimeout = {seconds, microseconds};
  return SetTimeoutOption(SO_SNDTIMEO, seconds, microseconds);
}

bool CSimpleSocket::SetPeerFilter(const char *address, uint16_t port) {
  in_addr parsed{};
  // The address is parsed into a local first, so a refused one leaves the filter that was in force
  // untouched.
  if (!address || ::inet_pton(AF_INET, address, &parsed) != 1) {
    m_socketError = SocketInvalidAddress;
    return false;
  }
  m_peerFilterAddr = parsed;
  // Kept in network order so that PassesPeerFilter can compare it with sin_port directly.
  m_peerFilterPort = htons(port);
  m_peerFilterOn = true;
  m_socketError = SocketSuccess;
  return true;
}

void CSimpleSocket::ClearPeerFilter() { m_peerFilterOn = false; }

bool CSimpleSocket::PassesPeerFilter(const sockaddr_in &sender) const {
  if (!m_peerFilterOn) return true;
  if (sender.sin_family != AF_INET || sender.sin_addr.s_addr != m_peerFilterAddr.s_addr) return false;
  return m_peerFilterPort == 0 || sender.sin_port == m_peerFilterPort;
}

int CSimpleSocket::DropRejectedDatagrams() {
  // Without a filter, or on another kind of socket, there is nothing to drop; 1 then says nothing
  // about whether data is queued.
  if (!m_peerFilterOn || m_socketType != SocketTypeUdp || !IsSocketValid()) return 1;
  // Bounded, so that a flood from a rejected sender cannot hold the caller here.
  for (int dropped = 0; dropped < 4096; ++dropped) {
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    uint8_t probe = 0;
    // A one-byte peek is enough to learn the sender, and an accepted datagram stays whole in the
    // queue for Receive.
    const ssize_t r = ::recvfrom(m_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&sender), &length);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      TranslateSocketError();
      return -1;
    }
    if (PassesPeerFilter(sender)) return 1;
    ::recv(m_socket, &probe, 1, MSG_DONTWAIT);  // takes the whole datagram off the queue
  }
  // Reaching the limit looks the same as an empty queue, so WaitForData polls again and its
  // time-out still applies.
  return 0;
}

std::string CSimpleSocket::GetServerAddr() const { return dotted(m_serverAddr); }
uint16_t CSimpleSocket::GetServerPort() const { return ntohs(m_serverAddr.sin_port); }
std::string CSimpleSocket::GetClientAddr() const { return dotted(m_clientAddr); }
uint16_t CSimpleSocket::GetClientPort() const { return ntohs(m_clientAddr.sin_port); }

// Must directly follow the failed call, since a later library call may change errno.
void CSimpleSocket::TranslateSocketError() { m_socketError = TranslateError(errno); }

void CSimpleSocket::TranslateTransferError() {
  // On a blocking socket the receive and send time-outs end a call with EAGAIN.
  if ((errno == EAGAIN || errno == EWOULDBLOCK) && m_blocking) {
    m_socketError = SocketTimedout;
    return;
  }
  TranslateSocketError();
}

// Several system errors share one code, so the mapping cannot be reversed. SocketInvalidSocket
// also covers missing permission and exhausted descriptors: a bind refused with EACCES is reported
// as error 1 although the descriptor is valid.
CSimpleSocket::CSocketError CSimpleSocket::TranslateError(int systemError) {
  switch (systemError) {
    case 0: return SocketSuccess;
    case EINTR: return SocketInterrupted;
    case EBADF:
    case ENOTCONN:
    case EPIPE:
      return SocketNotconnected;
    case EACCES:
    case EINVAL:
    case EMFILE:
    case ENFILE:
    case ENOTSOCK:
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
    case ENOBUFS:
      return SocketInvalidSocket;
    case EFAULT: return SocketInvalidPointer;
#if EAGAIN != EWOULDBLOCK
    // Where both names have the same value, a second label would be a duplicate case and would not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return SocketEwouldblock;
    case EINPROGRESS:
    case EALREADY:
      return SocketEinprogress;
    case EADDRINUSE: return SocketAddressInUse;
    case EADDRNOTAVAIL: return SocketInvalidAddress;
    case ECONNABORTED: return SocketConnectionAborted;
    case ECONNRESET: return SocketConnectionReset;
    case ETIMEDOUT: return SocketTimedout;
    case ECONNREFUSED: return SocketConnectionRefused;
    default: return SocketEunknown;
  }
}

// Takes a plain int, so numbers outside the enum are allowed and get the default text. The strings
// are literals: the caller must not free them, and they stay valid after the socket is gone.
const char *CSimpleSocket::DescribeErrorText(int code) {
  switch (code) {
    case SocketError: return "Generic socket error translates to error below.";
    case SocketSuccess: return "No socket error.";
    case SocketInvalidSocket: return "Invalid socket handle.";
    case SocketInvalidAddress: return "Invalid destination address specified.";
    case SocketInvalidPort: return "Invalid destination port specified.";
    case SocketConnectionRefused: return "No server is listening at remote address.";
    case SocketTimedout: return "Timed out while attempting operation.";
    case SocketEwouldblock: return "Operation would block if socket were blocking.";
    case SocketNotconnected: return "Currently not connected.";
    case SocketEinprogress: return "Socket is non-blocking and the connection cannot be completed immediately";
    case SocketInterrupted: return "Call was interrupted by a signal that was caught before a valid connection arrived.";
    case SocketConnectionAborted: return "The connection has been aborted.";
    case SocketProtocolError: return "Invalid protocol for operation.";
    case SocketFirewallError: return "Firewall rules forbid connection.";
    case SocketInvalidSocketBuffer: return "The receive buffer point outside the process's address space.";
    case SocketConnectionReset: return "Connection was forcibly closed by the remote host.";
    case SocketAddressInUse: return "Address already in use.";
    case SocketInvalidPointer: return "Pointer type supplied as argument is invalid.";
    case SocketEunknown: return "Unknown error";
    default: return "No such CSimpleSocket error";
  }
}

// Open sockets are not touched, and the next Initialize sets the flag again.
void CSimpleSocket::cleanupNetwork() { g_networkStarted = false; }

bool CSimpleSocket::networkStarted() { return g_networkStarted; }

}  // namespace kvlidar
