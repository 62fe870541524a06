// The socket channel against loopback TCP and UDP peers that the test runs itself on plain BSD
// sockets, so that the peer shares nothing with the code under test.
#include "ActiveSocket.h"
#include "PassiveSocket.h"
#include "prompt_bound.h"
#include "test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

using kvlidar::CActiveSocket;
using kvlidar::CPassiveSocket;
using kvlidar::CSimpleSocket;

namespace {

// Only dotted IPv4 literals work here, because inet_pton resolves no host names. The port is given
// in host byte order and swapped by htons; port 0 makes a later bind take a free port from the
// kernel.
sockaddr_in loopback(const char *address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

// Asks the kernel for the port a descriptor is bound to, the only way to learn it after binding to
// port 0. The length must hold the buffer size on entry, since getsockname reads it before writing
// it.
uint16_t localPort(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
  return ntohs(a.sin_port);
}

// A raw descriptor that closes itself.
struct Fd {
  // -1 stands for "holds nothing". Descriptor 0 is a valid one, so the test in reset() is for >=
  // 0.
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { reset(); }
  // A copy would close the same number twice, and the second close could hit an unrelated
  // descriptor that has been given that number since.
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  // Closes the old descriptor before taking over the new one. Called without an argument it just
  // hangs up, which is how the tests let the peer end a connection.
  void reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

// Reads up to max bytes, waiting up to timeoutMs for the first.
std::string readSome(int fd, size_t max, int timeoutMs) {
  // An empty result means time-out, closed connection or error alike. On a UDP descriptor one call
  // takes one datagram, and whatever exceeds max is lost.
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, timeoutMs) <= 0) return std::string();
  std::string out(max, '\0');
  // MSG_DONTWAIT keeps the call within timeoutMs even if the bytes that poll announced are gone by
  // now.
  const ssize_t n = ::recv(fd, &out[0], max, MSG_DONTWAIT);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

// TCP may deliver one message in several pieces, so the pieces are joined until n bytes are there.
// Each read asks only for the remainder and so leaves later bytes queued; after the time-out the
// result is shorter than n.
std::string readExactly(int fd, size_t n, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  std::string out;
  while (out.size() < n && timer.elapsed() < timeoutMs) out += readSome(fd, n - out.size(), 50);
  return out;
}

// A TCP listener on 127.0.0.1 with a port of the system's choosing.
struct TcpPeer {
  Fd listener;
  Fd connection;
  uint16_t port = 0;

  explicit TcpPeer(int backlog = 8) {
    listener.reset(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = loopback("127.0.0.1", 0);
    ::bind(listener.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    ::listen(listener.fd, backlog);
    // Must follow the bind: before it the socket has no port to report.
    port = localPort(listener.fd);
  }
  // Waits with poll so that a client that never comes gives false instead of a hang. A newly
  // accepted connection replaces the previous one, which is closed by the reset.
  bool accept(int timeoutMs = 2000) {
    pollfd pfd{listener.fd, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
    connection.reset(::accept(listener.fd, nullptr, nullptr));
    return connection.fd >= 0;
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the test process.
  void send(const std::string &bytes) { ::send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
};

// The listener's accept queue holds more than its backlog: the kernel drops further connection
// requests.
bool acceptQueueFull(int listener) {
  // For a listening socket Linux fills these two fields of tcp_info with the accept queue's length
  // and limit. With backlog 0, one waiting connection already gives 1 > 0, so the queue counts as
  // full.
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
  return info.tcpi_unacked > info.tcpi_sacked;  // queued connections, backlog
}

// A UDP endpoint bound to a loopback address.
struct UdpPeer {
  Fd fd;
  uint16_t port = 0;
  std::string address;

  explicit UdpPeer(const char *bindAddress = "127.0.0.1") : address(bindAddress) {
    fd.reset(::socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in a = loopback(bindAddress, 0);
    ::bind(fd.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    port = localPort(fd.fd);
  }
  void sendTo(uint16_t toPort, const std::string &bytes) {
    const sockaddr_in to = loopback("127.0.0.1", toPort);
    ::sendto(fd.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
};

// A port on which nothing listens (bound once, then released).
uint16_t deadPort() {
  Fd probe(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in a = loopback("127.0.0.1", 0);
  ::bind(probe.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
  // The port is read while the probe still holds it; the destructor releases it afterwards. The
  // probe never calls listen, so a connection request to that port is refused.
  return localPort(probe.fd);
}

// Client and peer can share one thread because the kernel completes the handshake into the
// listener's backlog: open() returns before accept() is called. The result is null if either side
// fails, so callers check it first.
std::unique_ptr<CActiveSocket> connectedClient(TcpPeer &peer) {
  std::unique_ptr<CActiveSocket> client(new CActiveSocket(CSimpleSocket::SocketTypeTcp));
  client->setAddress("127.0.0.1", peer.port);
  if (!client->open() || !peer.accept()) return nullptr;
  return client;
}

// Listens on a port chosen by the kernel; senders get it from GetServerPort().
std::unique_ptr<CPassiveSocket> udpServer() {
  std::unique_ptr<CPassiveSocket> server(new CPassiveSocket(CSimpleSocket::SocketTypeUdp));
  if (!server->Initialize() || !server->Listen("127.0.0.1", 0)) return nullptr;
  return server;
}

std::string text(CSimpleSocket &socket) { return socket.DescribeError(); }

}  // namespace

// Each test opens its own sockets on ports picked by the kernel, so none depends on a port left by
// another. Everything runs in one thread: what one side sends waits in kernel queues until the
// other side reads it.
class TestSocket : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void connectsAndExchangesBytes() {
    TcpPeer peer;
    CActiveSocket client(CSimpleSocket::SocketTypeTcp);
    QVERIFY(!client.isOpen());
    QCOMPARE(text(client), std::string("Invalid socket handle."));
    QVERIFY(client.setAddress("localhost", peer.port));
    QVERIFY2(client.open(), client.DescribeError());
    QVERIFY(peer.accept());
    QVERIFY(client.isOpen());
    QVERIFY(!client.IsNonblocking());
    // The default receive time-out is 2 s plus 800000 us, 2.8 s in total. Tests that depend on a
    // different wait set their own.
    QCOMPARE(client.GetReceiveTimeoutSec(), 2);
    QCOMPARE(client.GetReceiveTimeoutUSec(), 800000);
    // The name given as "localhost" is reported as the resolved IPv4 address.
    QCOMPARE(client.GetServerAddr(), std::string("127.0.0.1"));
    QCOMPARE(client.GetServerPort(), peer.port);
    QVERIFY(client.GetClientPort() != 0);
    QCOMPARE(text(client), std::string("No socket error."));

    // The length is passed explicitly because the third byte is zero; without it the string would
    // end after two bytes.
    const std::string command("\xAA\x55\x00\x01\x02", 5);
    QCOMPARE(client.writeData(reinterpret_cast<const uint8_t *>(command.data()), command.size()), command.size());
    QCOMPARE(readExactly(peer.connection.fd, command.size(), 1000), command);
    peer.send("reply");
    size_t count = 0;
    // The wait comes before the read because the reply may not have arrived yet; waitForBytes
    // returns 0 once data can be read.
    QCOMPARE(client.waitForBytes(5, 1000, &count), 0);
    QCOMPARE(client.readString(5), std::string("reply"));

    // Into the socket's own buffer.
    peer.send("own");
    QCOMPARE(client.waitForBytes(3, 1000, nullptr), 0);
    QCOMPARE(client.Receive(3), 3);
    QCOMPARE(std::string(reinterpret_cast<const char *>(client.GetData()), 3), std::string("own"));
    QCOMPARE(client.GetBytesReceived(), 3);

    client.close();
    QVERIFY(!client.isOpen());
    uint8_t buffer[4];
    QCOMPARE(client.readData(buffer, 4), size_t(0));
    // A closed socket gives -2 at once, which callers can tell from the -1 of a wait that timed
    // out.
    QCOMPARE(client.waitForBytes(1, 100, nullptr), -2);
    QCOMPARE(text(client), std::string("Invalid socket handle."));
    QVERIFY(!client.Close());
    // The same object connects again.
    QVERIFY(client.open());
    QVERIFY(peer.accept());
  }

  void peerThatNeverAnswers() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    // 0 s and 300000 us make 300 ms. The checks below accept 280 ms as the lower limit to allow
    // for timer granularity.
    QVERIFY(client->SetReceiveTimeout(0, 300000));
    uint8_t buffer[16];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(client->readData(buffer, sizeof buffer), size_t(0));
    QVERIFY2(timer.elapsed() >= 280 && timer.elapsed() < kPromptOnALoadedMachineMs,
             qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(text(*client), std::string("Timed out while attempting operation."));

    // Starts at 99 so that the 0 checked below proves that the failed wait wrote the count.
    size_t count = 99;
    timer.restart();
    QCOMPARE(client->waitForBytes(4, 300, &count), -1);
    QVERIFY2(timer.elapsed() >= 280 && timer.elapsed() < kPromptOnALoadedMachineMs,
             qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(count, size_t(0));
    QCOMPARE(text(*client), std::string("Timed out while attempting operation."));

    QVERIFY(client->SetNonblocking());
    // In non-blocking mode an empty queue returns -2 at once, while a blocking receive that times
    // out returns -1.
    QCOMPARE(client->Receive(16, buffer), -2);
    QCOMPARE(text(*client), std::string("Operation would block if socket were blocking."));
  }

  void partialWaitReportsTheCountAskedFor() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    peer.send("abc");
    size_t count = 0;
    // Three of the ten bytes are there, yet the wait succeeds and reports ten. The count is
    // therefore no measure of what can be read: only the return value of readData, 3 here, is.
    QCOMPARE(client->waitForBytes(10, 1000, &count), 0);
    QCOMPARE(count, size_t(10));
    uint8_t buffer[10];
    QCOMPARE(client->readData(buffer, 10), size_t(3));
    // Enough already queued: the queued count, at once.
    peer.send("0123456789AB");
    // All twelve bytes must be queued first, because the next wait has a time-out of 0 and gives
    // late bytes no chance.
    QTRY_COMPARE(client->available(), size_t(12));
    QCOMPARE(client->waitForBytes(10, 0, &count), 0);
    QCOMPARE(count, size_t(12));
  }

  void closedPeerReadsAsAnError() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    peer.send("ab");
    // The close is queued behind the two bytes sent before it, so the client can still read "ab"
    // before it meets the end of the stream.
    peer.connection.reset();
    size_t count = 0;
    QCOMPARE(client->waitForBytes(2, 1000, &count), 0);
    QCOMPARE(client->readString(2), std::string("ab"));
    // Nothing more will come: the wait fails at once instead of reporting data.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(client->waitForBytes(1, kLongTimeoutMs, &count), -2);
    QVERIFY(timer.elapsed() < kPromptOnALoadedMachineMs);
    QCOMPARE(text(*client), std::string("Currently not connected."));
    uint8_t buffer[4];
    QCOMPARE(client->Receive(4, buffer), -1);
    QCOMPARE(text(*client), std::string("Currently not connected."));
    QCOMPARE(client->readData(buffer, 4), size_t(0));

    // Writing to the closed peer is an error code, not a SIGPIPE that ends the process.
    size_t written = 0;
    // The first write after the close can still succeed, because the kernel learns only from the
    // peer's reset that nobody is reading. So the write is repeated and only the last result
    // counts.
    for (int i = 0; i < 5; ++i) written = client->writeData(buffer, 4);
    QCOMPARE(written, size_t(0));
    const std::string error = text(*client);
    QVERIFY2(error == "Currently not connected." || error == "Connection was forcibly closed by the remote host.",
             error.c_str());
  }

  // A peer that closed shows as closed at once, also while bytes it sent before are still
  // unread; a peer that only sends, or is quiet, does not.
  void closedPeerIsSeenBehindUnreadBytes() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    QVERIFY(!client->PeerHasClosed());
    peer.send("ab");
    QCOMPARE(client->waitForBytes(2, 1000, nullptr), 0);
    QVERIFY(!client->PeerHasClosed());
    // The client has sent nothing, so the peer closes with no unread input and the connection ends
    // in order instead of by a reset. That keeps the two bytes readable.
    peer.connection.reset();
    QVERIFY(QTest::qWaitFor([&] { return client->PeerHasClosed(); }, 2000));
    // Checking for the close has consumed nothing: both bytes are still queued.
    QCOMPARE(client->available(), size_t(2));
    CActiveSocket unopened(CSimpleSocket::SocketTypeTcp);
    QVERIFY(!unopened.PeerHasClosed());
  }

  void connectFailures_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");  // -1: a port on which nothing listens
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << "127.0.0.1" << -1 << "No server is listening at remote address.";
    QTest::newRow("port 0") << "127.0.0.1" << 0 << "Invalid destination port specified.";
    // Cut to 16 bits, 70000 would become 4464, a valid port. The range has to be checked on the
    // full value, which is why the column is an int.
    QTest::newRow("port beyond 16 bits") << "127.0.0.1" << 70000 << "Invalid destination port specified.";
    QTest::newRow("no host") << "" << 80 << "Invalid destination address specified.";
    // The top-level domain .invalid is reserved and never resolves.
    QTest::newRow("host that does not resolve") << "no-such-lidar.invalid" << 80 << "Invalid destination address specified.";
    QTest::newRow("broadcast address") << "255.255.255.255" << 80 << "Invalid destination address specified.";
  }
  void connectFailures() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    CActiveSocket client(CSimpleSocket::SocketTypeTcp);
    client.setAddress(host.toUtf8().constData(), port < 0 ? deadPort() : uint32_t(port));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.open());
    QVERIFY(timer.elapsed() < kPromptOnALoadedMachineMs);
    QCOMPARE(QString(client.DescribeError()), error);
    // A failed open must leave no descriptor behind, whether it failed on the address, the port or
    // the connection itself.
    QVERIFY(!client.isOpen());
    QVERIFY(!client.IsSocketValid());
  }

  void unansweredConnectGivesUpAfterTheConnectTimeout() {
    // A listener whose accept queue is full drops further connection requests, as a host that
    // never answers would.
    TcpPeer peer(0);
    // With backlog 0 the queue takes one connection, so three attempts are more than enough to
    // fill it. They are non-blocking because those left unanswered would otherwise hold up the
    // test.
    Fd fillers[3];
    for (Fd &filler : fillers) {
      filler.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      const sockaddr_in a = loopback("127.0.0.1", peer.port);
      ::connect(filler.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    }
    // The handshakes finish on their own time. A client opened earlier could still get the free
    // place in the queue and connect.
    QVERIFY(QTest::qWaitFor([&] { return acceptQueueFull(peer.listener.fd); }, 10000));
    CActiveSocket client(CSimpleSocket::SocketTypeTcp);
    client.setAddress("127.0.0.1", peer.port);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.open());
    // Not before the two seconds; the upper bound only tells the time-out from the kernel's own
    // (over two minutes), with room for a loaded machine that runs the test late.
    QVERIFY2(timer.elapsed() >= 1900 && timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(text(client), std::string("Timed out while attempting operation."));
  }

  void listensAndAccepts() {
    CPassiveSocket server(CSimpleSocket::SocketTypeTcp);
    QVERIFY(server.Initialize());
    QVERIFY2(server.Listen("127.0.0.1", 0, 4), server.DescribeError());
    const uint16_t port = server.GetServerPort();
    QVERIFY(port != 0);

    Fd raw(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = loopback("127.0.0.1", port);
    QCOMPARE(::connect(raw.fd, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    // The raw connect has already completed through the backlog, so Accept finds a connection
    // waiting.
    std::unique_ptr<CActiveSocket> accepted(server.Accept());
    QVERIFY(accepted);
    // Seen from the accepted socket, the client port is the raw socket's own port and the server
    // port is the listening one.
    QCOMPARE(accepted->GetClientPort(), localPort(raw.fd));
    QCOMPARE(accepted->GetServerPort(), port);
    QVERIFY(accepted->isOpen());
    ::send(raw.fd, "hi", 2, 0);
    QCOMPARE(accepted->waitForBytes(2, 1000, nullptr), 0);
    QCOMPARE(accepted->readString(2), std::string("hi"));
    QCOMPARE(server.Send(reinterpret_cast<const uint8_t *>("x"), 1), -1);  // a listener has no peer

    // The port is taken now.
    CPassiveSocket second(CSimpleSocket::SocketTypeTcp);
    QVERIFY(second.Initialize());
    QVERIFY(!second.Listen("127.0.0.1", port));
    QCOMPARE(text(second), std::string("Address already in use."));
    // The failed Listen also gives up the socket, so this object holds no descriptor afterwards.
    QVERIFY(!second.IsSocketValid());

    CPassiveSocket udp(CSimpleSocket::SocketTypeUdp);
    QVERIFY(udp.Initialize());
    QVERIFY(!udp.Accept());
    QCOMPARE(text(udp), std::string("Invalid protocol for operation."));
  }

  void udpRepliesToTheLastSender() {
    auto server = udpServer();
    QVERIFY(server);
    const uint8_t pong[] = {'p', 'o', 'n', 'g'};
    QCOMPARE(server->Send(pong, 4), -1);  // nobody has spoken yet
    QCOMPARE(text(*server), std::string("Currently not connected."));

    UdpPeer first, second;
    first.sendTo(server->GetServerPort(), "ping");
    QCOMPARE(server->waitForBytes(4, 1000, nullptr), 0);
    uint8_t buffer[64];
    QCOMPARE(server->Receive(sizeof buffer, buffer), 4);
    QCOMPARE(server->GetClientPort(), first.port);
    second.sendTo(server->GetServerPort(), "ping2");
    QCOMPARE(server->waitForBytes(5, 1000, nullptr), 0);
    QCOMPARE(server->Receive(sizeof buffer, buffer), 5);
    // Replies go to the sender of the datagram received last. After "ping" from the first peer and
    // "ping2" from the second, "pong" must reach the second only.
    QCOMPARE(server->Send(pong, 4), 4);
    QCOMPARE(readSome(second.fd.fd, 16, 1000), std::string("pong"));
    QCOMPARE(readSome(first.fd.fd, 16, 100), std::string());
  }

  void udpPeerFilter_data() {
    QTest::addColumn<QString>("rejectedAddress");
    QTest::addColumn<bool>("byPort");
    QTest::newRow("other address") << "127.0.0.3" << false;
    QTest::newRow("same address, other port") << "127.0.0.2" << true;
  }
  void udpPeerFilter() {
    QFETCH(QString, rejectedAddress);
    QFETCH(bool, byPort);
    auto server = udpServer();
    QVERIFY(server);
    UdpPeer lidar("127.0.0.2");
    UdpPeer intruder(rejectedAddress.toUtf8().constData());
    QVERIFY(!server->SetPeerFilter("not an address"));
    QCOMPARE(text(*server), std::string("Invalid destination address specified."));
    // Port 0 accepts any port of the address. The row with the same address passes the lidar's
    // port, since nothing else tells the two senders apart.
    QVERIFY(server->SetPeerFilter("127.0.0.2", byPort ? lidar.port : 0));

    // Only the intruder speaks: the wait sees nothing.
    intruder.sendTo(server->GetServerPort(), "spoof");
    QCOMPARE(server->waitForBytes(1, 300, nullptr), -1);

    intruder.sendTo(server->GetServerPort(), "spoof");
    lidar.sendTo(server->GetServerPort(), "scan");
    QCOMPARE(server->waitForBytes(1, 1000, nullptr), 0);
    uint8_t buffer[64];
    // "spoof" has 5 bytes and was queued ahead of "scan" with 4. A result of 4 shows that the
    // rejected datagram was skipped and not handed out.
    QCOMPARE(server->Receive(sizeof buffer, buffer), 4);
    QCOMPARE(std::string(reinterpret_cast<const char *>(buffer), 4), std::string("scan"));
    intruder.sendTo(server->GetServerPort(), "spoof");
    // Shortens the wait of the next Receive, which is expected to run into its time-out, to 200
    // ms.
    QVERIFY(server->SetReceiveTimeout(0, 200000));
    QCOMPARE(server->Receive(sizeof buffer, buffer), -1);  // the intruder cannot take the reply
    QCOMPARE(server->Send(reinterpret_cast<const uint8_t *>("ack"), 3), 3);
    QCOMPARE(readSome(lidar.fd.fd, 16, 1000), std::string("ack"));
    QCOMPARE(readSome(intruder.fd.fd, 16, 100), std::string());

    server->ClearPeerFilter();
    intruder.sendTo(server->GetServerPort(), "any");
    QCOMPARE(server->waitForBytes(1, 1000, nullptr), 0);
    // Three bytes are "any". Had an earlier "spoof" stayed in the queue, it would come first with
    // 5.
    QCOMPARE(server->Receive(sizeof buffer, buffer), 3);
  }

  void udpClientSendsToItsPeer() {
    UdpPeer device;
    CActiveSocket client(CSimpleSocket::SocketTypeUdp);
    QVERIFY(client.Initialize());
    QVERIFY(client.Open("127.0.0.1", device.port));
    QCOMPARE(client.writeData(reinterpret_cast<const uint8_t *>("cfg"), 3), size_t(3));
    QCOMPARE(readSome(device.fd.fd, 16, 1000), std::string("cfg"));
  }

  void flushDropsQueuedBytesWithoutWaiting() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    // A flush that waited for bytes would wait a minute for them.
    QVERIFY(client->SetReceiveTimeout(kLongTimeoutMs / 1000, 0));
    QElapsedTimer timer;
    timer.start();
    client->flush();
    QVERIFY2(timer.elapsed() < kPromptOnALoadedMachineMs, qPrintable(QString::number(timer.elapsed())));
    peer.send("stale");
    // Waits for all five bytes, since any that arrived after the flush would be mixed into the
    // next read.
    QTRY_COMPARE(client->available(), size_t(5));
    client->flush();
    QCOMPARE(client->available(), size_t(0));
    peer.send("new");
    QCOMPARE(client->waitForBytes(3, 1000, nullptr), 0);
    // Up to eight bytes are asked for, so leftovers of "stale" would show up in front of "new".
    QCOMPARE(client->readString(8), std::string("new"));

    auto server = udpServer();
    QVERIFY(server);
    UdpPeer device;
    for (int i = 0; i < 3; ++i) device.sendTo(server->GetServerPort(), "frame");
    QTRY_VERIFY(server->available() > 0);
    server->flush();
    // All three datagrams must be gone; had the flush dropped only the first, this wait would
    // return 0.
    QCOMPARE(server->waitForBytes(1, 100, nullptr), -1);
  }

  void sendsVectorsAndFiles() {
    TcpPeer peer;
    auto client = connectedClient(peer);
    QVERIFY(client);
    char head[] = "head-", body[] = "body-", tail[] = "tail";
    // The lengths leave out the terminating zeros: 5 + 5 + 4 gives the 14 bytes expected below.
    const iovec parts[] = {{head, 5}, {body, 5}, {tail, 4}};
    QCOMPARE(client->SendVector(parts, 3), 14);
    QCOMPARE(readExactly(peer.connection.fd, 14, 1000), std::string("head-body-tail"));

    const QString path = m_env.workDir() + "/payload.bin";
    QByteArray payload(20000, '\0');
    // The pattern repeats every 251 bytes, so data read from an offset wrong by a power of two,
    // such as 256, does not match.
    for (int i = 0; i < payload.size(); ++i) payload[i] = char(i % 251);
    {
      // The inner block closes the file, which flushes the payload to disk before it is opened
      // again for reading.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(payload);
    }
    Fd source(::open(path.toUtf8().constData(), O_RDONLY));
    off_t offset = 100;
    QCOMPARE(client->SendFile(client->GetSocketDescriptor(), source.fd, &offset, 10000), 10000);
    // SendFile moves the offset on by the bytes sent: 100 + 10000 = 10100.
    QCOMPARE(offset, off_t(10100));
    QCOMPARE(readExactly(peer.connection.fd, 10000, 2000), payload.mid(100, 10000).toStdString());
    offset = 19000;
    // 19000 + 5000 = 24000 exceeds the 20000 bytes of the file. The result is an error and not the
    // count of the 1000 bytes left.
    QCOMPARE(client->SendFile(client->GetSocketDescriptor(), source.fd, &offset, 5000), -1);  // past the end
  }

  void networkFlagFollowsInitializeAndCleanup() {
    CActiveSocket client(CSimpleSocket::SocketTypeTcp);
    QVERIFY(client.Initialize());
    QVERIFY(CSimpleSocket::networkStarted());
    // The flag belongs to the class, not to one object. Clearing it leaves this client's socket
    // open, so Close() still succeeds, and the next Initialize() sets it again for the tests that
    // follow.
    CSimpleSocket::cleanupNetwork();
    QVERIFY(!CSimpleSocket::networkStarted());
    QVERIFY(client.Close());
    QVERIFY(client.Initialize());
    QVERIFY(CSimpleSocket::networkStarted());
  }

  void errorTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("-1") << -1 << "Generic socket error translates to error below.";
    QTest::newRow("0") << 0 << "No socket error.";
    QTest::newRow("8") << 8 << "Socket is non-blocking and the connection cannot be completed immediately";
    QTest::newRow("12") << 12 << "Firewall rules forbid connection.";
    QTest::newRow("13") << 13 << "The receive buffer point outside the process's address space.";
    QTest::newRow("16") << 16 << "Pointer type supplied as argument is invalid.";
    // 17 is the last code with a text of its own. 18 above it and -7 below the range both get the
    // fallback message.
    QTest::newRow("17") << 17 << "Unknown error";
    QTest::newRow("18") << 18 << "No such CSimpleSocket error";
    QTest::newRow("-7") << -7 << "No such CSimpleSocket error";
  }
  void errorTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString(CSimpleSocket::DescribeErrorText(code)), text);
  }

  void systemErrors_data() {
    QTest::addColumn<int>("systemError");
    QTest::addColumn<int>("code");
    QTest::newRow("interrupted") << EINTR << 9;
    QTest::newRow("not connected") << ENOTCONN << 7;
    // Shares code 7 with ENOTCONN, so a write to a closed peer can report "Currently not
    // connected."
    QTest::newRow("broken pipe") << EPIPE << 7;
    QTest::newRow("too many files") << EMFILE << 1;
    QTest::newRow("bad address") << EFAULT << 16;
    QTest::newRow("would block") << EWOULDBLOCK << 6;
    QTest::newRow("in progress") << EINPROGRESS << 8;
    QTest::newRow("address in use") << EADDRINUSE << 15;
    QTest::newRow("aborted") << ECONNABORTED << 10;
    QTest::newRow("reset") << ECONNRESET << 14;
    QTest::newRow("timed out") << ETIMEDOUT << 5;
    QTest::newRow("refused") << ECONNREFUSED << 4;
    // Stands for the system errors without a code of their own, which end up as 17, the unknown
    // error.
    QTest::newRow("host unreachable") << EHOSTUNREACH << 17;
  }
  void systemErrors() {
    QFETCH(int, systemError);
    QFETCH(int, code);
    QCOMPARE(int(CSimpleSocket::TranslateError(systemError)), code);
  }
};

QTEST_GUILESS_MAIN(TestSocket)
#include "test_socket.moc"
