/*
 * Opens the client side of a connection: Open() checks its input, resolves the host to an IPv4
 * address, connects according to the socket type and finally reads back the addresses of both
 * ends. Resolve() fills m_serverAddr, which the connect step takes as its target, so it has to
 * come first. A failed check stores its reason in m_socketError and ends the call.
 */
#include "ActiveSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace kvlidar {

CActiveSocket::CActiveSocket(CSocketType type) : CSimpleSocket(type) {}

CActiveSocket::~CActiveSocket() { Close(); }

bool CActiveSocket::Resolve(const char *host, uint16_t port) {
  // getaddrinfo takes a name or a dotted address and, unlike gethostbyname, is safe on the scan
  // threads of several drivers at once.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = m_socketType == SocketTypeUdp ? SOCK_DGRAM : SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
    m_socketError = SocketInvalidAddress;
    return false;
  }
  // Only the first result is used, and its address is copied out before the list is freed.
  m_resolved = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  if (m_resolved.s_addr == INADDR_NONE) {
    m_socketError = SocketInvalidAddress;
    return false;
  }
  std::memset(&m_serverAddr, 0, sizeof m_serverAddr);
  m_serverAddr.sin_family = AF_INET;
  m_serverAddr.sin_port = htons(port);
  m_serverAddr.sin_addr = m_resolved;
  return true;
}

bool CActiveSocket::ConnectTcp(const sockaddr_in &target) {
  if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) return true;
  TranslateSocketError();
  // A blocking connect has already done its waiting, so its failure is final; a non-blocking one
  // may still be under way and gets up to m_connectTimeout to finish.
  if (m_blocking) return false;
  if (m_socketError == SocketEwouldblock || m_socketError == SocketEinprogress) {
    return Select(m_connectTimeout.sec, m_connectTimeout.usec);
  }
  return false;
}

// Connecting a datagram socket sends nothing and only fixes the peer address, so success does not
// show that anyone is listening.
bool CActiveSocket::ConnectUdp(const sockaddr_in &target) {
  if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) return true;
  TranslateSocketError();
  return false;
}

bool CActiveSocket::Open(const char *host, uint16_t port) {
  if (!IsSocketValid()) {
    m_socketError = SocketInvalidSocket;
    return false;
  }
  if (!host || !*host) {
    m_socketError = SocketInvalidAddress;
    return false;
  }
  if (port == 0) {
    m_socketError = SocketInvalidPort;
    return false;
  }
  if (!IsIpv4Kind()) {
    m_socketError = SocketProtocolError;
    return false;
  }
  if (!Resolve(host, port)) return false;
  const bool connected = m_socketType == SocketTypeTcp ? ConnectTcp(m_serverAddr) : ConnectUdp(m_serverAddr);
  if (!connected) return false;
  socklen_t length = sizeof m_serverAddr;
  ::getpeername(m_socket, reinterpret_cast<sockaddr *>(&m_serverAddr), &length);
  // getpeername wrote the size it used into length, so it is set again for the second call.
  length = sizeof m_clientAddr;
  ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&m_clientAddr), &length);
  m_socketError = SocketSuccess;
  return true;
}

}  // namespace kvlidar
