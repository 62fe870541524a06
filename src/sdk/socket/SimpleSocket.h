#pragma once
// The socket form of the byte channel, on BSD sockets. CSimpleSocket holds one socket and its
// settings and implements the channel operations; CActiveSocket (ActiveSocket.h) resolves a host
// and connects, CPassiveSocket (PassiveSocket.h) binds, listens, accepts and answers a UDP peer.
// A socket has no lock of its own: a driver uses it under its own lock or from one thread.

#include "channel_device.h"

#include <netinet/in.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvlidar {

class CSimpleSocket : public ChannelDevice {
 public:
  enum CSocketType {
    SocketTypeInvalid = 0,
    SocketTypeTcp = 1,
    SocketTypeUdp = 2,
    SocketTypeTcp6 = 3,  // IPv6 kinds: a socket is created, but connect, send and receive refuse them
    SocketTypeUdp6 = 4,
  };

  enum CSocketError {
    SocketError = -1,
    SocketSuccess = 0,
    SocketInvalidSocket = 1,
    SocketInvalidAddress = 2,
    SocketInvalidPort = 3,
    SocketConnectionRefused = 4,
    SocketTimedout = 5,
    SocketEwouldblock = 6,
    SocketNotconnected = 7,
    SocketEinprogress = 8,
    SocketInterrupted = 9,
    SocketConnectionAborted = 10,
    SocketProtocolError = 11,
    SocketFirewallError = 12,
    SocketInvalidSocketBuffer = 13,
    SocketConnectionReset = 14,
    SocketAddressInUse = 15,
    SocketInvalidPointer = 16,
    SocketEunknown = 17,
  };

  explicit CSimpleSocket(CSocketType type = SocketTypeTcp);
  ~CSimpleSocket() override;
  CSimpleSocket(const CSimpleSocket &) = delete;
  CSimpleSocket &operator=(const CSimpleSocket &) = delete;

  // --- byte channel -----------------------------------------------------------------------------
  // Stores host and port for open(); closes an open socket; resets the time-outs (connect 2.05 s,
  // receive and send 2.8 s).
  bool setAddress(const char *host, uint32_t port) override;
  // Creates the socket and connects it to the stored host and port; afterwards the socket blocks
  // with receive and send time-outs of 2.8 s.
  bool open() override;
  bool isOpen() override;
  void close() override;
  size_t available() override;
  // Drops what is queued for reading now; never waits.
  void flush() override;
  int waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) override;
  std::string readString(size_t n) override;
  size_t writeData(const uint8_t *data, size_t n) override;
  size_t readData(uint8_t *buffer, size_t n) override;
  // Text of the socket's last error; the flag is ignored.
  const char *DescribeError(bool isTcp = false) override;

  // --- socket operations --------------------------------------------------------------------------
  virtual bool Initialize();
  virtual bool Close();
  // Shuts down the sending direction; the peer reads end-of-stream.
  virtual bool Shutdown();
  // Waits until the socket is readable or writable and has no pending error. Both 0 (or the form
  // without arguments) waits without limit.
  virtual bool Select();
  virtual bool Select(int32_t timeoutSec, int32_t timeoutUsec);
  // 0 when n bytes are queued (for TCP and UDP: as soon as anything is readable, with *countOut set
  // to n), -1 on time-out, -2 on failure, including a TCP peer that has closed with nothing left
  // to read.
  virtual int WaitForData(size_t n, uint32_t timeoutMs, size_t *countOut);
  virtual bool IsSocketValid();
  // True when a connected TCP peer has closed or reset the connection: a device that went away
  // or restarted leaves it dead, and every exchange on it would fail. Never waits.
  bool PeerHasClosed() const;
  // Receives up to maxBytes into buffer, or without a buffer into the socket's own (GetData()).
  // TCP: the count, -1 on an error (a closed peer is error 7, a time-out error 5), -2 when a
  // non-blocking socket has nothing (error 6). UDP: one datagram; its sender becomes the client
  // address.
  virtual int32_t Receive(int32_t maxBytes = 1, uint8_t *buffer = nullptr);
  virtual int32_t Send(const uint8_t *data, size_t length);
  virtual int32_t SendVector(const struct iovec *vector, size_t count);
  virtual int32_t SendFile(int32_t destination, int32_t source, off_t *offset, int32_t count);
  // Connects to host and port in the client; the base does nothing and returns true.
  virtual bool Open(const char *host, uint16_t port);

  bool SetBlocking();
  bool SetNonblocking();
  bool IsNonblocking() const { return !m_blocking; }
  bool SetReceiveTimeout(int32_t seconds, int32_t microseconds = 0);
  bool SetSendTimeout(int32_t seconds, int32_t microseconds = 0);
  int32_t GetReceiveTimeoutSec() const { return m_receiveTimeout.sec; }
  int32_t GetReceiveTimeoutUSec() const { return m_receiveTimeout.usec; }
  int32_t GetSendTimeoutSec() const { return m_sendTimeout.sec; }
  int32_t GetSendTimeoutUSec() const { return m_sendTimeout.usec; }
  int32_t GetConnectTimeoutSec() const { return m_connectTimeout.sec; }
  int32_t GetConnectTimeoutUSec() const { return m_connectTimeout.usec; }

  // Accept datagrams only from this IPv4 address (and this port, unless 0); others are dropped
  // unread, so they can neither be taken for scan data nor redirect a UDP server's replies.
  // An empty or unparsable address is refused (error 2). ClearPeerFilter accepts any sender again.
  bool SetPeerFilter(const char *address, uint16_t port = 0);
  void ClearPeerFilter();

  CSocketError GetSocketError() const { return m_socketError; }
  CSocketType GetSocketType() const { return m_socketType; }
  int GetSocketDescriptor() const { return m_socket; }
  // The socket's own receive buffer and the counts of the last receive and send.
  const uint8_t *GetData() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
  int32_t GetBytesReceived() const { return m_bytesReceived; }
  int32_t GetBytesSent() const { return m_bytesSent; }
  // Dotted addresses and host-order ports of both ends (see the classes for which is which).
  std::string GetServerAddr() const;
  uint16_t GetServerPort() const;
  std::string GetClientAddr() const;
  uint16_t GetClientPort() const;

  static const char *DescribeErrorText(int code);
  // Error code of a system error number (errno).
  static CSocketError TranslateError(int systemError);
  // Ends this process's use of the socket library (a flag here: POSIX sockets need no start-up).
  static void cleanupNetwork();
  static bool networkStarted();

 protected:
  struct TimeoutPair {
    int32_t sec = 0;
    int32_t usec = 0;
  };

  void SetSocketError(CSocketError error) { m_socketError = error; }
  // Takes the error code from errno after a failed call.
  void TranslateSocketError();
  // Receive and send time-outs apply to blocking sockets only; there EAGAIN means time-out.
  void TranslateTransferError();
  bool IsIpv4Kind() const { return m_socketType == SocketTypeTcp || m_socketType == SocketTypeUdp; }
  bool PassesPeerFilter(const sockaddr_in &sender) const;
  // Reads and throws away queued datagrams from senders the peer filter rejects: 1 when an
  // accepted datagram is next in the queue, 0 when none is queued, -1 when the socket failed.
  int DropRejectedDatagrams();
  // Sends to target, or on the connected peer when target is null.
  int32_t SendTo(const uint8_t *data, size_t length, const sockaddr_in *target);
  bool SetTimeoutOption(int option, int32_t seconds, int32_t microseconds);

  int m_socket = -1;
  CSocketError m_socketError = SocketInvalidSocket;
  std::vector<uint8_t> m_buffer;
  int m_addressFamily = AF_INET;
  CSocketType m_socketType;
  int32_t m_bytesReceived = -1;
  int32_t m_bytesSent = -1;
  uint32_t m_flags = 0;
  bool m_blocking = true;
  TimeoutPair m_connectTimeout{2, 50000};
  TimeoutPair m_receiveTimeout;
  TimeoutPair m_sendTimeout;
  // After a connect: server = the peer, client = the local end. On a UDP server the client address
  // is the sender of the last datagram.
  sockaddr_in m_serverAddr{};
  sockaddr_in m_clientAddr{};
  bool m_peerFilterOn = false;
  in_addr m_peerFilterAddr{};
  uint16_t m_peerFilterPort = 0;  // network order, 0 = any port
  std::string m_host;
  uint32_t m_port = 0;
  bool m_open = false;
};

}  // namespace kvlidar
