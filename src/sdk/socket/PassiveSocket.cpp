/*
 * Runs the listening end of a socket. Listen binds the local address and, for TCP, starts
 * listening; Accept then wraps each new connection in its own CActiveSocket, while the listener
 * keeps its descriptor. UDP has no accept step: the inherited Receive records the sender in
 * m_clientAddr, and Send uses that address for the answer, so a receive must come before the first
 * send.
 */
#include "PassiveSocket.h"

#include "ActiveSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace kvlidar {

CPassiveSocket::CPassiveSocket(CSocketType type) : CSimpleSocket(type) {}

CPassiveSocket::~CPassiveSocket() { Close(); }

bool CPassiveSocket::Listen(const char *address, uint16_t port, int32_t backlog) {
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  std::memset(&m_serverAddr, 0, sizeof m_serverAddr);
  m_serverAddr.sin_family = AF_INET;
  m_serverAddr.sin_port = htons(port);
  m_serverAddr.sin_addr.s_addr = htonl(INADDR_ANY);
  in_addr parsed{};
  if (address && *address && ::inet_pton(AF_INET, address, &parsed) == 1) m_serverAddr.sin_addr = parsed;

  if (m_socketType == SocketTypeTcp) {
    // A listener restarted on its port must not be refused for the old connections still in
    // TIME_WAIT; a port that another socket listens on is still refused.
    const int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  bool ok = ::bind(m_socket, reinterpret_cast<const sockaddr *>(&m_serverAddr), sizeof m_serverAddr) == 0;
  if (ok && m_socketType == SocketTypeTcp) ok = ::listen(m_socket, backlog) == 0;
  if (!ok) {
    TranslateSocketError();
    // Close() overwrites m_socketError with its own result, so the bind or listen error is saved
    // and put back.
    const CSocketError error = m_socketError;
    Close();
    m_socketError = error;
    return false;
  }
  // With port 0 the system picked the port; keep the address actually bound.
  socklen_t length = sizeof m_serverAddr;
  ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&m_serverAddr), &length);
  m_socketError = SocketSuccess;
  return true;
}

CActiveSocket *CPassiveSocket::Accept() {
  if (m_socketType != SocketTypeTcp) {
    m_socketError = SocketProtocolError;
    return nullptr;
  }
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return nullptr;
  }
  auto *accepted = new CActiveSocket(SocketTypeTcp);
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd;
  do {
    // accept4 writes the address size back into length, so it is set again before every retry.
    length = sizeof peer;
    fd = ::accept4(m_socket, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    TranslateSocketError();
    delete accepted;
    return nullptr;
  }
  // From here the new object owns fd and closes it when destroyed. Its client address is the peer
  // and its server address the local end, the reverse of a socket that connected itself.
  accepted->m_socket = fd;
  accepted->m_clientAddr = peer;
  length = sizeof accepted->m_serverAddr;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&accepted->m_serverAddr), &length);
  accepted->m_socketError = SocketSuccess;
  m_socketError = SocketSuccess;
  return accepted;
}

int32_t CPassiveSocket::Send(const uint8_t *data, size_t length) {
  if (m_socketType == SocketTypeTcp) return CSimpleSocket::Send(data, length);
  if (m_socketType != SocketTypeUdp) {
    m_socketError = SocketProtocolError;
    return 0;
  }
  m_bytesSent = 0;
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return 0;
  }
  if (!data || length == 0) {
    m_socketError = data ? SocketSuccess : SocketInvalidPointer;
    return 0;
  }
  // The answer goes to whoever sent the last accepted datagram; before any there is nobody.
  if (m_clientAddr.sin_port == 0) {
    m_socketError = SocketNotconnected;
    return -1;
  }
  // The base Send would aim at m_serverAddr, which after Listen holds this socket's own bound
  // address.
  return SendTo(data, length, &m_clientAddr);
}

}  // namespace kvlidar
