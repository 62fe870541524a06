#pragma once
// The server side: binds a local address and port, listens and accepts over TCP, and answers the
// sender of the last datagram over UDP.

#include "SimpleSocket.h"

namespace kvlidar {

class CActiveSocket;

class CPassiveSocket : public CSimpleSocket {
 public:
  explicit CPassiveSocket(CSocketType type = SocketTypeTcp);
  ~CPassiveSocket() override;

  // TCP as the base; UDP sends one datagram to the sender of the last received datagram (error 7
  // while none has arrived).
  int32_t Send(const uint8_t *data, size_t length) override;
  // The accepted connection, owned by the caller, or nullptr (TCP only; error 11 otherwise).
  virtual CActiveSocket *Accept();
  // Binds to address (any address when empty, null or not dotted) and port, and for TCP listens.
  // Port 0 takes a free port; GetServerPort() then tells which.
  virtual bool Listen(const char *address, uint16_t port, int32_t backlog = 30);
};

}  // namespace kvlidar
