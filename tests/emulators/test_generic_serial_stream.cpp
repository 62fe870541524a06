// The generic serial emulator's stream as a host reads it from the pseudo-terminal, parsed here
// byte by byte (independently of the driver): the byte between packets under protocol version 1,
// the line's pace at the baud rate, and a reader that falls behind finding every revolution
// whole.
#include "generic_serial_emulator.h"
#include "test_environment.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The host's end of the line: the slave opened raw, as a serial port is.
class Host {
 public:
  explicit Host(const std::string &path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(m_fd, TCSANOW, &tio);
    }
  }
  ~Host() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool isOpen() const { return m_fd >= 0; }
  void send(const Bytes &bytes) { QVERIFY(::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size())); }
  // Everything that arrives for at least 'minMs' and until 'enough' holds of it, however slowly
  // a loaded machine runs the emulator (within a deadline that only a stalled stream reaches).
  Bytes readUntil(const std::function<bool(const Bytes &)> &enough, int minMs = 0) {
    constexpr qint64 kStalledMs = 60000;
    Bytes out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < minMs || (!enough(out) && clock.elapsed() < kStalledMs)) {
      pollfd pfd{m_fd, POLLIN, 0};
      if (::poll(&pfd, 1, 50) <= 0) continue;
      uint8_t buffer[4096];
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }

 private:
  int m_fd = -1;
};

struct Packet {
  size_t offset = 0;       // where its AA 55 lies in the stream
  size_t gapBefore = 0;    // bytes between the previous packet and this one
  uint8_t byteBefore = 0;  // the last of them
  uint8_t ct = 0;
  int samples = 0;
  int firstQ6 = 0, lastQ6 = 0;
};

// The packets of a stream that starts with the start command's reply (A5 5A, 7 bytes of header
// and 5 of data); false when the bytes do not parse as the device sends them.
bool parsePackets(const Bytes &stream, int sampleSize, std::vector<Packet> &packets) {
  size_t at = 0;
  if (stream.size() < 12 || stream[0] != 0xA5 || stream[1] != 0x5A || stream[6] != 0x81) return false;
  at = 12;
  size_t previousEnd = at;
  while (true) {
    size_t start = at;
    while (start + 1 < stream.size() && !(stream[start] == 0xAA && stream[start + 1] == 0x55)) ++start;
    if (start + 10 > stream.size()) return true;
    Packet p;
    p.offset = start;
    p.gapBefore = start - previousEnd;
    if (p.gapBefore > 0) p.byteBefore = stream[start - 1];
    p.ct = stream[start + 2];
    p.samples = stream[start + 3];
    p.firstQ6 = (stream[start + 4] | stream[start + 5] << 8) >> 1;
    p.lastQ6 = (stream[start + 6] | stream[start + 7] << 8) >> 1;
    const size_t end = start + 10 + size_t(p.samples) * size_t(sampleSize);
    if (end > stream.size()) return true;  // cut by the end of the reading
    packets.push_back(p);
    previousEnd = at = end;
  }
}

// Whether a stream read so far holds more than 'packets' whole packets and at least 'starts'
// scan-start packets.
bool holds(const Bytes &stream, size_t packets, int starts) {
  std::vector<Packet> parsed;
  if (!parsePackets(stream, 2, parsed)) return false;
  return parsed.size() > packets &&
         std::count_if(parsed.begin(), parsed.end(), [](const Packet &p) { return p.ct & 1; }) >= starts;
}

// The host's check of a revolution: bit-reflected CRC-8, polynomial 0x8C, over the CT bytes from
// the scan-start packet's on.
uint8_t crcStep(uint8_t crc, uint8_t ct) {
  crc = (ct & 1) ? ct : uint8_t(crc ^ ct);
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
  return crc;
}

}  // namespace

class TestGenericSerialStream : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<gsemu::Emulator> m_emu;

  std::string link() const { return (m_env.workDir() + "/ttyStream").toStdString(); }
  // The emulator started with these options on the test's link, and the host's end opened.
  std::unique_ptr<Host> bringUp(gsemu::Options options) {
    options.linkPath = link();
    m_emu = std::make_unique<gsemu::Emulator>();
    if (!m_emu->start(options)) return nullptr;
    auto host = std::make_unique<Host>(link());
    return host->isOpen() ? std::move(host) : nullptr;
  }

 private slots:
  void cleanup() { m_emu.reset(); }

  // Regression: the byte went only before scan-start packets, not between every two packets.
  void protocolOneSendsItsCrcBetweenEveryTwoPackets_data() {
    QTest::addColumn<int>("protocol");
    QTest::newRow("protocol 0: packets back to back") << 0;
    QTest::newRow("protocol 1: one CRC byte between two packets") << 1;
  }
  void protocolOneSendsItsCrcBetweenEveryTwoPackets() {
    QFETCH(int, protocol);
    gsemu::Options options;
    options.protocolVersion = protocol;
    const std::unique_ptr<Host> host = bringUp(options);
    QVERIFY(host);
    host->send({0xA5, 0x60});
    // Two scan starts after the first packet, for the CRC check of a whole revolution.
    const Bytes stream = host->readUntil([](const Bytes &read) { return holds(read, 30, 3); });
    std::vector<Packet> packets;
    QVERIFY(parsePackets(stream, 2, packets));
    QVERIFY2(packets.size() > 30, qPrintable(QString::number(packets.size())));
    QCOMPARE(packets.front().gapBefore, size_t(0));  // the first packet follows no other
    uint8_t crc = 0;
    int checkedStarts = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      const Packet &p = packets[i];
      if (i > 0) {
        QCOMPARE(p.gapBefore, size_t(protocol));
        if (protocol == 1) QCOMPARE(p.byteBefore, crc);  // the CRC of the CTs since the scan start
        if (p.ct & 1) ++checkedStarts;
      }
      crc = crcStep(crc, p.ct);
    }
    QVERIFY(checkedStarts >= 2);
  }

  // Bytes leave at the baud rate, ten bits each (8N1), however many the device measures: here
  // three times what the line carries.
  void lineKeepsItsBaudRate() {
    gsemu::Options options;
    options.sampleRateHz = 20000;  // 2-byte samples: about 45000 bytes a second
    options.baudRate = 115200;     // 11520 bytes a second
    const std::unique_ptr<Host> host = bringUp(options);
    QVERIFY(host);
    QElapsedTimer clock;
    clock.start();
    host->send({0xA5, 0x60});
    const Bytes stream = host->readUntil([](const Bytes &read) { return read.size() > 1000; }, 1500);
    // No machine, however slow, makes the line faster: an upper bound only. The slack is the
    // few milliseconds the emulator hands the terminal ahead of the line.
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double most = 11520.0 * seconds * 1.02 + 256;
    QVERIFY2(stream.size() <= most, qPrintable(QStringLiteral("%1 bytes in %2 s").arg(stream.size()).arg(seconds)));
    QVERIFY(stream.size() > 1000);
    std::vector<Packet> packets;
    QVERIFY(parsePackets(stream, 2, packets));
  }

  // Regression: past a 16 KiB backlog the emulator dropped packets, so a reader that fell behind
  // at 7200 samples a revolution saw gaps and short revolutions. Now the stream waits.
  void readerThatFallsBehindGetsWholeRevolutions() {
    gsemu::Options options;
    options.sampleRateHz = 72000;  // 7200 samples a revolution at 10 Hz
    options.baudRate = 2000000;    // room for its 162000 bytes a second
    const std::unique_ptr<Host> host = bringUp(options);
    QVERIFY(host);
    host->send({0xA5, 0x60});
    QThread::msleep(2000);  // reads nothing meanwhile
    // Four whole revolutions between scan starts, and the start after them, which is checked
    // against the packet that follows it.
    const Bytes stream = host->readUntil([](const Bytes &read) { return holds(read, 0, 6); });
    std::vector<Packet> packets;
    QVERIFY(parsePackets(stream, 2, packets));
    const int perRevolution = m_emu->samplesPerRevolution();
    QCOMPARE(perRevolution, 7200);
    const int step = 23040 / perRevolution;  // 3.2 q6 per sample, carried as whole q6
    int whole = 0, samples = -1;
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
      const Packet &p = packets[i], &next = packets[i + 1];
      if (p.ct & 1) {
        if (samples >= 0) {
          QCOMPARE(samples, perRevolution);
          ++whole;
        }
        samples = 0;
      }
      if (samples >= 0) samples += p.samples;
      // The next packet starts one sample on from this one's last: nothing was left out.
      if (!(next.ct & 1) && samples >= 0)
        QVERIFY2(std::abs(next.firstQ6 - p.lastQ6 - step) <= 1,
                 qPrintable(QStringLiteral("gap after packet %1: %2 to %3").arg(i).arg(p.lastQ6).arg(next.firstQ6)));
    }
    QVERIFY2(whole >= 4, qPrintable(QString::number(whole)));
  }
};

QTEST_GUILESS_MAIN(TestGenericSerialStream)
#include "test_generic_serial_stream.moc"
