#pragma once
// The client socket: resolves a host and connects over TCP, or sets the default peer of a UDP
// socket.

#include "SimpleSocket.h"

namespace kvlidar {

class CPassiveSocket;

class CActiveSocket : public CSimpleSocket {
 public:
  explicit CActiveSocket(CSocketType type = SocketTypeTcp);
  ~CActiveSocket() override;

  // Resolves host (a name or a dotted address) and connects. A non-blocking TCP socket waits up
  // to the connect time-out (2.05 s) for the connection to complete.
  bool Open(const char *host, uint16_t port) override;

 private:
  friend class CPassiveSocket;
  bool ConnectTcp(const sockaddr_in &target);
  bool ConnectUdp(const sockaddr_in &target);
  // Fills the server address from host and port; false (error 2) when host does not resolve to a
  // usable IPv4 address.
  bool Resolve(const char *host, uint16_t port);

  in_addr m_resolved{};  // the address of the last resolution
};

}  // namespace kvlidar
