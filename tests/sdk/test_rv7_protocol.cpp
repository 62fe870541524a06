// The RV7 protocol core: frames, the reply-header search, calibration replies, the module
// geometry and the scan-packet reader, fed from byte buffers.
#include "rv7_protocol.h"

#include <QtTest>

#include <cstdint>
#include <deque>

using namespace kvlidar::rv7;

namespace {

// The two-argument constructor copies the bytes, so the result outlives the temporary vector that
// the data rows pass in.
QByteArray bytesOf(const std::vector<uint8_t> &v) {
  return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size()));
}

// A byte stream held in memory. A read delivers at most 'arrival' bytes (0: no limit), as a
// channel does when the stream comes in pieces.
class MemorySource : public kvlidar::ByteSource {
 public:
  // Zero becomes SIZE_MAX, so read() and waitForBytes() can take a plain minimum without a special
  // case for "no limit".
  explicit MemorySource(size_t arrival = 0) : m_arrival(arrival ? arrival : SIZE_MAX) {}
  void append(const std::vector<uint8_t> &bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  // Nothing is waited for and the timeout is ignored: fewer than n bytes held is an immediate -1,
  // which stands for a timeout. The count reported through 'available' is written on failure too.
  // It covers n even when a piece is smaller, because a wait for n bytes lasts until several
  // pieces have come in.
  int waitForBytes(size_t n, uint32_t, size_t *available) override {
    *available = std::min(m_bytes.size(), std::max(n, m_arrival));
    return m_bytes.size() >= n ? 0 : -1;
  }
  // May return less than asked for: with pieces of 3, a request for 8 bytes yields 3, so a caller
  // has to ask again for the rest. Delivered bytes leave the front of the queue, which makes
  // size() the count of bytes nobody has consumed yet.
  size_t read(uint8_t *buffer, size_t n) override {
    n = std::min({n, m_bytes.size(), m_arrival});
    std::copy(m_bytes.begin(), m_bytes.begin() + n, buffer);
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + n);
    return n;
  }
  size_t available() override { return m_bytes.size(); }
  size_t size() const { return m_bytes.size(); }

 private:
  size_t m_arrival;
  std::deque<uint8_t> m_bytes;
};

// Keeps faults in the order they were reported, as plain ints so that QCOMPARE can print them.
// Checksum errors are counted apart because several tests expect stream faults but no checksum
// error.
struct RecordingListener : PacketListener {
  std::vector<int> faults;
  int checksumErrors = 0;
  void headerFault(HeaderFault fault, uint32_t) override { faults.push_back(fault); }
  void checksumMismatch(uint8_t, uint8_t) override { ++checksumErrors; }
};

// A scan packet of module 'address' whose sample i has the word words(i).
std::vector<uint8_t> packet(uint8_t address, uint16_t length, uint16_t (*word)(int)) {
  // Two spare bytes precede the samples, so sample i starts at payload offset 2 + 2 * i.
  std::vector<uint8_t> payload = {0, 0};
  for (int i = 0; i < kSamplesPerPacket; ++i) {
    // Words go out low byte first.
    payload.push_back(static_cast<uint8_t>(word(i) & 0xFF));
    payload.push_back(static_cast<uint8_t>(word(i) >> 8));
  }
  // Cuts or zero-fills to the requested length. A length of 102 keeps the spare bytes and 50
  // samples; since the frame is built afterwards, its length field and checksum agree with the cut
  // payload.
  payload.resize(length);
  return buildFrame(address, CmdStartScan, payload.data(), length);
}

uint16_t distance100(int) { return 100; }
// The distance takes the low 9 bits (300 is below 512) and the intensity the 7 bits above them. i
// % 128 keeps the intensity inside those 7 bits: sample 130 carries intensity 2.
uint16_t distance300Intensity(int i) { return static_cast<uint16_t>(300 | ((i % 128) << 9)); }

// Gives all modules the same slope but different offsets for the two halves, k0/b0 for samples
// below 80 and k1/b1 from 80 on, so that tests can read from any module address.
Geometry calibratedGeometry() {
  Geometry g;
  for (ModuleCalibration &m : g.modules) {
    m.valid = true;
    m.k0 = m.k1 = 0.0062;
    m.b0 = 0.1025;
    m.b1 = 0.4002;
  }
  return g;
}

// Takes the nodes of one packet, one next() call per sample, and stops at the first non-zero
// result, so a short vector means the stream ended or failed. The reader keeps its position
// between calls. Successive calls line up with successive packets as long as each one ran to the
// end. 'result' receives the code of the last call.
std::vector<node_info> readPacketNodes(PacketReader &reader, MemorySource &source,
                                       PacketListener &listener, int *result = nullptr) {
  std::vector<node_info> nodes;
  for (int i = 0; i < kSamplesPerPacket; ++i) {
    node_info node;
    const int r = reader.next(source, node, 50, listener);
    if (result) *result = r;
    if (r != 0) break;
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

// Qt Test runs each private slot as a test and pairs a slot with its "_data" slot by name, running
// it once per row. Readers, sources and listeners are local to each test, so the tests do not
// depend on their order.
class TestRv7Protocol : public QObject {
  Q_OBJECT
 private slots:
  void frames_data();
  void frames();
  void biasByte_data();
  void biasByte();
  void replyHeaderCarriesAcrossReads();
  void replyHeaderSkipsOtherCommands();
  void calibrationReply_data();
  void calibrationReply();
  void workedExamples_data();
  void workedExamples();
  void geometryRejectsWhatHasNoPosition();
  void halfPlane_data();
  void halfPlane();
  void queueDelay_data();
  void queueDelay();
  void goodPacketNodes();
  void checksumErrorCarriesIntoNextPacket();
  void strayBytesCostNoPacket_data();
  void strayBytesCostNoPacket();
  void shortLengthGivesNoStaleSamples();
  void overlongLengthIsRejected();
  void uncalibratedModuleGivesNoDistance();
  void geometryChangeTakesEffectAtTheNextPacket();
};

// Expected bytes are four sync bytes, address, command, length with the low byte first, payload,
// then the checksum. The checksum is the low byte of the sum of everything after the sync bytes:
// for the bias frame, 00 + D9 + 01 + 00 + 0C = E6.
void TestRv7Protocol::frames_data() {
  QTest::addColumn<QByteArray>("frame");
  QTest::addColumn<QByteArray>("expected");
  const uint8_t bias = 0x0C;
  const uint8_t one = 1;
  QTest::newRow("start, all modules")
      << bytesOf(buildFrame(0, CmdStartScan)) << QByteArray::fromHex("a5a5a5a5006300006" "3");
  QTest::newRow("bias 1.25 degrees")
      << bytesOf(buildFrame(0, CmdSaveBias, &bias, 1)) << QByteArray::fromHex("a5a5a5a500d901000ce6");
  QTest::newRow("mode 1 to module 1")
      << bytesOf(buildFrame(1, CmdMode, &one, 1)) << QByteArray::fromHex("a5a5a5a5016901000" "16c");
}

void TestRv7Protocol::frames() {
  QFETCH(QByteArray, frame);
  QFETCH(QByteArray, expected);
  // Compared as hex text so that a failure prints readable bytes.
  QCOMPARE(frame.toHex(), expected.toHex());
}

void TestRv7Protocol::biasByte_data() {
  QTest::addColumn<double>("degrees");
  QTest::addColumn<int>("byte");
  QTest::newRow("1.25") << 1.25 << 12;
  QTest::newRow("-0.35 truncates toward zero") << -0.35 << -3;
  QTest::newRow("0") << 0.0 << 0;
  QTest::newRow("beyond the byte clamps") << 20.0 << 127;
  QTest::newRow("NaN") << std::nan("") << 0;
}

void TestRv7Protocol::biasByte() {
  QFETCH(double, degrees);
  QFETCH(int, byte);
  QCOMPARE(int(biasByteFor(degrees)), byte);
}

void TestRv7Protocol::replyHeaderCarriesAcrossReads() {
  // Noise, a broken sync run, then a header split over three reads; the data byte behind it is
  // never consumed because the reader asks for needed() bytes only.
  const std::vector<uint8_t> stream = {0x00, 0xA5, 0xA5, 0x13, 0xA5, 0xA5, 0xA5, 0xA5,
                                       0x02, 0x04, 0x04, 0x00, 0xEE};
  ReplyHeaderScanner scanner;
  size_t pos = 0;
  while (!scanner.complete() && pos < stream.size()) {
    // Asking for no more than needed() keeps the scanner out of the payload; the limit of 3 forces
    // the header to span several feeds.
    const size_t n = std::min<size_t>({scanner.needed(), 3, stream.size() - pos});
    scanner.feed(stream.data() + pos, n);
    pos += n;
  }
  QVERIFY(scanner.complete());
  // Four bytes of noise plus the eight header bytes; 0xEE at index 12 is still unread.
  QCOMPARE(pos, size_t(12));
  QCOMPARE(int(scanner.address()), 2);
  QCOMPARE(int(scanner.command()), 4);
  QCOMPARE(int(scanner.length()), 4);
}

void TestRv7Protocol::replyHeaderSkipsOtherCommands() {
  std::vector<uint8_t> stream = buildFrame(0, CmdStartScan);  // a scan header first
  // The temporary vector lives until the end of this full expression, so its data pointer is valid
  // throughout the buildFrame() call. Taking the pointer in a separate statement would leave it
  // dangling.
  const std::vector<uint8_t> reply = buildFrame(2, CmdMode, std::vector<uint8_t>{1}.data(), 1);
  stream.insert(stream.end(), reply.begin(), reply.end());
  // With a command given, a complete header of another command does not end the search. The scan
  // frame's 9 bytes, checksum included, have to be passed over before the reply is found.
  ReplyHeaderScanner scanner(CmdMode);
  size_t pos = 0;
  while (!scanner.complete() && pos < stream.size()) {
    const size_t n = std::min(scanner.needed(), stream.size() - pos);
    scanner.feed(stream.data() + pos, n);
    pos += n;
  }
  QVERIFY(scanner.complete());
  QCOMPARE(int(scanner.command()), int(CmdMode));
  QCOMPARE(int(scanner.address()), 2);
  QCOMPARE(int(stream[pos]), 1);  // the value byte is still unread
}

// The expected module is the return value, with -1 for a refused reply. Addresses are single bits:
// 1 is module 0 and 4 is module 2, while 3 and 5 have two bits set and match no module. Apart from
// the row that alters it, the checksum is right, so the other refusals come from the address or
// the length.
void TestRv7Protocol::calibrationReply_data() {
  QTest::addColumn<int>("address");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("checksumDelta");
  QTest::addColumn<int>("module");
  QTest::newRow("module 1") << 1 << 9 << 0 << 0;
  QTest::newRow("module 4") << 4 << 9 << 0 << 2;
  QTest::newRow("bad checksum") << 2 << 9 << 1 << -1;
  QTest::newRow("address 3 has no module") << 3 << 9 << 0 << -1;
  QTest::newRow("address 5 has no module") << 5 << 9 << 0 << -1;
  QTest::newRow("length beyond the record") << 1 << 12 << 0 << -1;
}

void TestRv7Protocol::calibrationReply() {
  QFETCH(int, address);
  QFETCH(int, length);
  QFETCH(int, checksumDelta);
  QFETCH(int, module);
  // Four 16-bit values, low byte first, then one signed byte: 0x88 0x13 is 0x1388 = 5000, and 0xFD
  // is -3. That makes the 9-byte record; the last three bytes serve the overlong row.
  uint8_t data[12] = {125, 0, 0x88, 0x13, 150, 0, 0x98, 0x3A, 0xFD, 0, 0, 0};  // 125 5000 150 15000 -3
  std::vector<uint8_t> frame = buildFrame(static_cast<uint8_t>(address), CmdCalibration, data,
                                          static_cast<uint16_t>(length));
  if (length == 9) frame.back() = static_cast<uint8_t>(frame.back() + checksumDelta);
  ModuleCalibration calibration;
  // The header and the payload are passed as separate pointers; the payload starts behind the
  // 8-byte header.
  QCOMPARE(parseCalibrationReply(frame.data(), frame.data() + 8, calibration), module);
  if (module >= 0) {
    QVERIFY(calibration.valid);
    // The 16-bit values are in ten-thousandths and the bias in tenths of a degree: 125 gives
    // 0.0125, 15000 gives 1.5 and -3 gives -0.3. rawB1 keeps the unscaled number.
    QCOMPARE(calibration.k0, 0.0125);
    QCOMPARE(calibration.b0, 0.5);
    QCOMPARE(calibration.k1, 0.015);
    QCOMPARE(calibration.b1, 1.5);
    QVERIFY(qAbs(calibration.biasDeg + 0.3) < 1e-12);
    QCOMPARE(int(calibration.rawB1), 15000);
  } else {
    // A refused reply must not leave the calibration marked as usable.
    QVERIFY(!calibration.valid);
  }
}

// The word is the angle in 1/64 degree steps, fraction dropped, shifted left by one with the low
// bit set. For 335.188 that is 21452.03, then 21452 * 2 + 1 = 42905; for 24.812 it is 1587.97,
// then 1587 * 2 + 1 = 3175. Distances lose their fraction too: 200 / cos(24.4 degrees) is about
// 219.6 and gives 219.
void TestRv7Protocol::workedExamples_data() {
  QTest::addColumn<double>("k");
  QTest::addColumn<double>("b");
  QTest::addColumn<double>("biasDeg");
  QTest::addColumn<int>("raw");
  QTest::addColumn<int>("sample");
  QTest::addColumn<double>("angle");
  QTest::addColumn<int>("distance");
  QTest::addColumn<int>("word");
  QTest::newRow("first half, slope") << 0.0125 << 0.5 << 0.0 << 100 << 40 << 335.188 << 110 << 42905;
  QTest::newRow("second half, slope") << 0.0125 << 0.5 << 0.0 << 100 << 120 << 24.812 << 110 << 3175;
  QTest::newRow("degrees, with bias") << 0.015 << 1.5 << 0.3 << 200 << 10 << 335.60 << 219 << 42957;
}

void TestRv7Protocol::workedExamples() {
  QFETCH(double, k);
  QFETCH(double, b);
  QFETCH(double, biasDeg);
  QFETCH(int, raw);
  QFETCH(int, sample);
  QFETCH(double, angle);
  QFETCH(int, distance);
  QFETCH(int, word);
  Geometry g;
  ModuleCalibration &m = g.modules[0];
  m.valid = true;
  // Both halves get the row's constants, so a row works whichever half its sample falls in.
  m.k0 = m.k1 = k;
  m.b0 = m.b1 = b;
  m.biasDeg = biasDeg;
  double angleDeg = -1;
  uint16_t distanceMm = 0;
  QVERIFY(computeModulePoint(g, 0, static_cast<uint16_t>(raw), sample, angleDeg, distanceMm));
  // The table's angles are rounded, hence the tolerance; it stays below one angle step of 1/64
  // degree, about 0.0156.
  QVERIFY2(qAbs(angleDeg - angle) < 0.006, qPrintable(QString::number(angleDeg, 'f', 4)));
  QCOMPARE(int(distanceMm), distance);
  QCOMPARE(int(angleWordFor(angleDeg)), word);
  QVERIFY(onValidHalfPlane(sample, angleWordFor(angleDeg)));
}

void TestRv7Protocol::geometryRejectsWhatHasNoPosition() {
  Geometry g = calibratedGeometry();
  double angle = 0;
  uint16_t distance = 0;
  // b exactly 1 is still a slope: u = (80-40)*0.025 - 1 = 0 -> same as the first example.
  g.modules[0].k0 = 0.025;
  g.modules[0].b0 = 1.0;
  QVERIFY(computeModulePoint(g, 0, 100, 40, angle, distance));
  QVERIFY(qAbs(angle - 335.188) < 0.006);
  // A beam along the sensor line: cos(theta - u) = 0 makes the point infinitely far.
  g.modules[1].k0 = 0;
  g.modules[1].b0 = 6.0;  // degrees: u = -6, theta = 22.5 + bias
  g.modules[1].biasDeg = 61.5;  // theta - u = 90
  // Marker values: a rejected point must leave both outputs as they were.
  angle = -1;
  distance = 7;
  QVERIFY(!computeModulePoint(g, 1, 300, 10, angle, distance));
  QCOMPARE(angle, -1.0);
  QCOMPARE(int(distance), 7);
  // No calibration, and module index 3 (addresses 6 and 7), have no geometry.
  g.modules[2].valid = false;
  QVERIFY(!computeModulePoint(g, 2, 100, 40, angle, distance));
  QVERIFY(!computeModulePoint(g, 3, 100, 40, angle, distance));
}

// 180 degrees is the word 180 * 64 * 2 + 1 = 23041, and 23043 is one step beyond it. Samples 0 to
// 79 must lie strictly beyond 180 and samples from 80 on at or below it, so the boundary belongs
// to the second half alone.
void TestRv7Protocol::halfPlane_data() {
  QTest::addColumn<int>("sample");
  QTest::addColumn<int>("word");
  QTest::addColumn<bool>("kept");
  QTest::newRow("first half beyond 180") << 0 << 23043 << true;
  QTest::newRow("first half at 180") << 79 << 23041 << false;
  QTest::newRow("second half at 180") << 80 << 23041 << true;
  QTest::newRow("second half beyond 180") << 159 << 42905 << false;
}

void TestRv7Protocol::halfPlane() {
  QFETCH(int, sample);
  QFETCH(int, word);
  QFETCH(bool, kept);
  QCOMPARE(onValidHalfPlane(sample, static_cast<uint16_t>(word)), kept);
}

// Each waiting byte costs 4340, and each sample waiting behind the 8 header bytes costs 250000.
// 108 bytes leave 100 after the header, which is 50 samples. 341 bytes are one packet of 331 with
// its 160 samples, plus 10 bytes, of which 2 remain after a header: one more sample. 8 bytes are a
// header alone and add no sample time.
void TestRv7Protocol::queueDelay_data() {
  QTest::addColumn<int>("waiting");
  QTest::addColumn<qulonglong>("delay");
  QTest::newRow("nothing waiting") << 0 << 0ull;
  QTest::newRow("a few bytes") << 8 << 8ull * 4340;
  QTest::newRow("part of a packet") << 108 << 108ull * 4340 + 250000ull * 50;
  QTest::newRow("a packet and a bit") << 341 << 341ull * 4340 + 250000ull * 160 + 250000ull * 1;
}

void TestRv7Protocol::queueDelay() {
  QFETCH(int, waiting);
  QFETCH(qulonglong, delay);
  QCOMPARE(qulonglong(kvlidar::queueDelayNs(static_cast<size_t>(waiting), 4340, 250000, kStreamShape)),
           delay);
}

void TestRv7Protocol::goodPacketNodes() {
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  reader.intensityEnabled = true;
  MemorySource source;
  source.append(packet(2, kFullPacketLength, distance300Intensity));
  RecordingListener listener;
  const std::vector<node_info> nodes = readPacketNodes(reader, source, listener);
  QCOMPARE(int(nodes.size()), kSamplesPerPacket);
  QCOMPARE(int(reader.moduleAddress()), 2);
  // The index has wrapped to 0 after the last sample, so the next call starts a new packet.
  QCOMPARE(reader.sampleIndex(), 0);
  for (int i = 0; i < kSamplesPerPacket; ++i) {
    const node_info &n = nodes[i];
    // The flag that closes a turn sits on the last sample of this packet; the others carry 2.
    QCOMPARE(int(n.syncFlag), i == 159 ? 1 : 2);
    QCOMPARE(int(n.intensity), i % 128);
    QCOMPARE(int(n.checksumError), 0);
    // Address 2 is module index 1.
    QCOMPARE(int(n.debugIndex), 1);
    QVERIFY(n.distance >= 300 && n.distance < 360);
    QVERIFY(onValidHalfPlane(i, n.angleWord));
    // X of every point is the raw distance (the sensor measures along its axis).
    const double a = (n.angleWord >> 1) / 64.0 * M_PI / 180.0;
    // The shift drops the word's low flag bit and 64 steps make a degree. The tolerance takes up
    // the fractions lost in the distance and in the angle.
    QVERIFY(qAbs(n.distance * std::cos(a) - 300) < 2.0);
  }
  QVERIFY(listener.faults.empty());
}

void TestRv7Protocol::checksumErrorCarriesIntoNextPacket() {
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  MemorySource source;
  std::vector<uint8_t> bad = packet(1, kFullPacketLength, distance100);
  // Changes the checksum byte alone, so the samples themselves would still decode and the empty
  // nodes below come from the mismatch.
  bad.back() ^= 0x01;
  source.append(bad);
  source.append(packet(1, kFullPacketLength, distance100));
  source.append(packet(1, kFullPacketLength, distance100));
  RecordingListener listener;

  const std::vector<node_info> first = readPacketNodes(reader, source, listener);
  QCOMPARE(int(first.size()), 160);
  for (const node_info &n : first) {
    // An empty node is angle 0 with the low bit set, hence 1 and not 0. A rejected packet still
    // yields all 160 nodes, so the sample count per packet does not change.
    QCOMPARE(int(n.angleWord), 1);
    QCOMPARE(int(n.distance), 0);
    QCOMPARE(int(n.intensity), 10);
    QCOMPARE(int(n.checksumError), 1);
    QCOMPARE(int(n.debugIndex), 0xFF);
  }
  QCOMPARE(listener.checksumErrors, 1);

  const std::vector<node_info> second = readPacketNodes(reader, source, listener);
  // The error flag is raised once more on the first node after the bad packet and is then cleared,
  // while the distances are already real again. debugIndex lags further: it stays 0xFF through the
  // whole second packet and shows the module from the third on, which is why three packets are
  // queued.
  QCOMPARE(int(second[0].checksumError), 1);
  QCOMPARE(int(second[1].checksumError), 0);
  QVERIFY(second[40].distance > 0);
  QCOMPARE(int(second[0].debugIndex), 0xFF);
  QCOMPARE(int(second[159].debugIndex), 0xFF);

  const std::vector<node_info> third = readPacketNodes(reader, source, listener);
  QCOMPARE(int(third[0].debugIndex), 0);
  QCOMPARE(int(third[0].checksumError), 0);
}

void TestRv7Protocol::strayBytesCostNoPacket_data() {
  QTest::addColumn<QByteArray>("stray");
  QTest::addColumn<int>("arrival");  // bytes a read may deliver at once; 0: all
  // Packets are 331 bytes, 3 more than a multiple of 8: a search that only takes a header filling
  // a whole 8-byte read lost 5, 2, 7, 4, 1, 6 and 3 packets after 1 to 7 stray bytes.
  for (int n = 1; n <= 7; ++n)
    QTest::newRow(qPrintable(QStringLiteral("%1 stray bytes").arg(n)))
        << QByteArray(n, char(0x11)) << 0;
  // No single read can deliver a whole header here, so it has to be assembled from pieces.
  QTest::newRow("3 stray bytes, the stream in pieces of 3") << QByteArray(3, char(0x11)) << 3;
  QTest::newRow("a stray sync byte") << QByteArray(1, char(0xA5)) << 0;
  QTest::newRow("a broken sync run") << QByteArray("\xA5\xA5\x11", 3) << 0;
  // The size is given because the bytes contain zeros, at which a plain string constructor would
  // stop. The valid packet follows directly, so refusing this header must not swallow any of its
  // bytes.
  QTest::newRow("a stray header with a wrong command")
      << QByteArray("\xA5\xA5\xA5\xA5\x01\x62\x00\x00", 8) << 0;
}

void TestRv7Protocol::strayBytesCostNoPacket() {
  QFETCH(QByteArray, stray);
  QFETCH(int, arrival);
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  MemorySource source(static_cast<size_t>(arrival));
  const uint8_t addresses[] = {1, 2, 4};
  source.append(packet(4, kFullPacketLength, distance100));
  source.append(std::vector<uint8_t>(stray.begin(), stray.end()));
  // The addresses rotate, so a lost packet shows as a wrong address: without the first one,
  // address 2 would turn up where 1 is due.
  for (int i = 0; i < 8; ++i) source.append(packet(addresses[i % 3], kFullPacketLength, distance100));
  RecordingListener listener;
  readPacketNodes(reader, source, listener);  // the packet before the stray bytes
  for (int i = 0; i < 8; ++i) {
    int result = 0;
    const std::vector<node_info> nodes = readPacketNodes(reader, source, listener, &result);
    // Ends the test on failure, which keeps the indexing of nodes below within range.
    QVERIFY2(result == 0 && nodes.size() == 160, qPrintable(QStringLiteral("packet %1 lost").arg(i)));
    QCOMPARE(int(reader.moduleAddress()), int(addresses[i % 3]));
    QCOMPARE(int(nodes[0].checksumError), 0);
    QVERIFY(nodes[40].distance > 0);
  }
  // All bytes were used, so no packet is left over behind the eight that were read.
  QCOMPARE(source.size(), size_t(0));
  QCOMPARE(listener.checksumErrors, 0);
  // The stray bytes are still reported as a stream fault.
  QVERIFY(!listener.faults.empty());
}

void TestRv7Protocol::shortLengthGivesNoStaleSamples() {
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  MemorySource source;
  source.append(packet(1, kFullPacketLength, distance100));
  source.append(packet(1, 102, distance100));  // spare bytes + 50 samples
  RecordingListener listener;
  // Fills the reader with 160 real samples first. Anything left over from them would appear as a
  // distance above 0 from sample 50 on in the short packet.
  readPacketNodes(reader, source, listener);
  const std::vector<node_info> nodes = readPacketNodes(reader, source, listener);
  QCOMPARE(int(nodes.size()), 160);
  QCOMPARE(listener.checksumErrors, 0);
  for (int i = 0; i < 160; ++i) {
    if (i < 50) {
      QVERIFY2(nodes[i].distance > 0, qPrintable(QString::number(i)));
    } else {
      QCOMPARE(int(nodes[i].distance), 0);
      QCOMPARE(int(nodes[i].angleWord), 1);
    }
  }
}

void TestRv7Protocol::overlongLengthIsRejected() {
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  MemorySource source;
  std::vector<uint8_t> lying = packet(1, kFullPacketLength, distance100);
  lying[6] = 0xE8;  // 1000
  lying[7] = 0x03;
  source.append(lying);
  // Enough data to satisfy the false length: 1009 bytes would run over this packet and more than
  // two of the following ones. A reader that believed the length would therefore not be stopped by
  // a lack of bytes.
  for (int i = 0; i < 8; ++i) source.append(packet(2, kFullPacketLength, distance100));
  RecordingListener listener;
  int result = 0;
  const std::vector<node_info> nodes = readPacketNodes(reader, source, listener, &result);
  QCOMPARE(result, 0);
  QCOMPARE(int(reader.moduleAddress()), 2);
  // Just the first fault is checked, since the search for the next header may report more. The
  // absence of a checksum error shows that the frame was refused on its length, before any
  // checksum was compared.
  QCOMPARE(listener.faults.front(), int(PacketListener::LengthTooLong));
  QCOMPARE(listener.checksumErrors, 0);
}

void TestRv7Protocol::uncalibratedModuleGivesNoDistance() {
  PacketReader reader;  // no calibration received
  MemorySource source;
  source.append(packet(4, kFullPacketLength, distance100));
  RecordingListener listener;
  const std::vector<node_info> nodes = readPacketNodes(reader, source, listener);
  // Without calibration the packet still gives its full number of nodes, each of them empty, and
  // not an error.
  QCOMPARE(int(nodes.size()), 160);
  for (const node_info &n : nodes) {
    QCOMPARE(int(n.distance), 0);
    QCOMPARE(int(n.angleWord), 1);
  }
}

void TestRv7Protocol::geometryChangeTakesEffectAtTheNextPacket() {
  // Results are cached per module; a new bias or new mounting constants must not be served
  // from the old cache.
  PacketReader reader;
  reader.geometry = calibratedGeometry();
  MemorySource source;
  // Three identical packets, so any difference between the results comes from the geometry.
  for (int i = 0; i < 3; ++i) source.append(packet(1, kFullPacketLength, distance100));
  RecordingListener listener;
  const std::vector<node_info> before = readPacketNodes(reader, source, listener);
  // The field is written directly with no call to tell the reader, which has to notice the change
  // itself when the next packet starts.
  reader.geometry.modules[0].biasDeg = 2.0;
  const std::vector<node_info> biased = readPacketNodes(reader, source, listener);
  reader.geometry.tiltDeg = 20.0;
  const std::vector<node_info> tilted = readPacketNodes(reader, source, listener);
  // One sample from each half, because the halves use separate constants.
  for (int i : {10, 120}) {
    double angle = 0;
    uint16_t distance = 0;
    // Recomputed directly with both changes in place, so the reader's result is compared with a
    // value that never went through its cache.
    QVERIFY(computeModulePoint(reader.geometry, 0, 100, i, angle, distance));
    QCOMPARE(int(tilted[i].angleWord), int(angleWordFor(angle)));
    QVERIFY(before[i].angleWord != biased[i].angleWord);
    QVERIFY(biased[i].angleWord != tilted[i].angleWord);
  }
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRv7Protocol)
#include "test_rv7_protocol.moc"
