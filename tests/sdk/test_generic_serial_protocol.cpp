// The generic serial protocol's pieces on their own: command frames, the reply-header search, the
// unasked replies inside a scan stream, the sample timing, and the scan-packet reader fed from a
// buffer with small hand-built packets (angles, correction, checksum, stream CRC, stray bytes,
// the laser check) and with random byte streams.
#include "driver_interface.h"
#include "generic_packet_reader.h"
#include "generic_serial_packets.h"
#include "generic_serial_protocol.h"
#include "reader_test_support.h"

#include <QtTest>

#include <algorithm>
#include <random>

using namespace kvlidar::kvserial;
using namespace gspackets;

namespace {

// The value is 0xC9: bit 0 marks the scan start and the upper seven bits hold the frequency in
// tenths of a hertz, here 100. The CTs 0x20 and 0x22 used below have bit 0 clear and are ordinary
// packets.
constexpr uint8_t kStart = (100 << 1) | 1;  // scan-start CT at 10.0 Hz

// Collects nodes until next() first returns something other than 0. That usually means the source
// has run dry, but in noise it can come earlier, so a caller that needs the whole stream checks
// source.left() and calls again.
std::vector<node_info> readAll(GenericPacketReader &reader, MemorySource &source) {
  std::vector<node_info> nodes;
  node_info node;
  while (reader.next(source, node, 100) == 0) nodes.push_back(node);
  return nodes;
}

// The defaults describe a device whose model is not read yet (-1), with protocol version 0. Fields
// not named here keep the defaults of ReaderSettings; tests that need another sample size, debug
// or a single channel set them on the result.
ReaderSettings settings(int32_t protocol = 0, int32_t model = -1, int32_t lidarType = 0, bool noSecondLevel = false) {
  ReaderSettings s;
  s.protocolVersion = protocol;
  s.modelCode = model;
  s.lidarType = lidarType;
  s.noSecondLevel = noSecondLevel;
  return s;
}

}  // namespace

// Qt Test keeps its data columns through Qt's metatype system, so the byte vector is declared here
// for addColumn and QFETCH. The macro specialises a Qt template and therefore stands outside every
// namespace and ahead of its first use.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

class TestGenericSerialProtocol : public QObject {
  Q_OBJECT
 private slots:
  void commandFrames();
  void replyHeader_data();
  void replyHeader();
  void inStreamReplies_data();
  void inStreamReplies();
  void sampleTiming_data();
  void sampleTiming();
  void sampleLayouts();

  // From here on the tests drive the packet reader with bytes from memory; the ones above check
  // the smaller pieces without it.
  void angleStepAcrossZeroEndsAtTheLastAngle();
  void lsaBelowFsaWithoutCrossingKeepsThePreviousStep();
  void singleSamplePacketAndCorrection_data();
  void singleSamplePacketAndCorrection();
  void badChecksumPacketGivesMarkedNodesAndOneReport();
  void headerSearchSkipsStrayBytesAndRepeatedAA();
  void packetWithNoSamplesIsDropped();
  void protocolOneCrcByteIsCheckedAndCarried();
  void twoStrayBytesMarkTheNextRevolution();
  void blockedDeviceIsReportedAndClearedByTheNextHeader();
  void laserFailureIsSetAndClearedPerRevolution();
  void readerNeverReadsPastThePacket();
  void randomStreamsNeverBreakTheReader();
};

// A command without a payload is just A5 and its code. With one, the code gets its top bit set and
// a length and check byte are added: A5 ^ 90 ^ 02 ^ 01 ^ 02 gives 34.
void TestGenericSerialProtocol::commandFrames() {
  QCOMPARE(buildCommandFrame(0x90), (std::vector<uint8_t>{0xA5, 0x90}));
  const uint8_t payload[] = {0x01, 0x02};
  // A5, code | 0x80, length, payload, xor of all before.
  QCOMPARE(buildCommandFrame(0x10, payload, 2),
           (std::vector<uint8_t>{0xA5, 0x90, 0x02, 0x01, 0x02, uint8_t(0xA5 ^ 0x90 ^ 0x02 ^ 0x01 ^ 0x02)}));
  // The length decides, not the pointer: with length 0 the short form is built, without the 0x80
  // bit, even though a payload is passed.
  QCOMPARE(buildCommandFrame(0x10, payload, 0), (std::vector<uint8_t>{0xA5, 0x10}));
}

// A header is seven bytes: A5 5A, a four-byte word with the low byte first, and the type. The
// word's low 30 bits are the length, here 0x14 or 20, and its top two bits are the mode, here 0x40
// in the last byte.
void TestGenericSerialProtocol::replyHeader_data() {
  QTest::addColumn<std::vector<uint8_t>>("stream");
  QTest::addColumn<bool>("found");
  QTest::addColumn<int>("consumed");
  const std::vector<uint8_t> header = {0xA5, 0x5A, 0x14, 0x00, 0x00, 0x40, 0x04};
  // Puts the header behind a prefix, so the expected consumption is the prefix length plus 7;
  // three garbage bytes give 10.
  auto after = [&](std::vector<uint8_t> prefix) {
    prefix.insert(prefix.end(), header.begin(), header.end());
    return prefix;
  };
  QTest::newRow("plain") << header << true << 7;
  QTest::newRow("after garbage") << after({0x13, 0x00, 0xFF}) << true << 10;
  QTest::newRow("after a scan packet start") << after({0xAA, 0x55}) << true << 9;
  // Regression: the second A5 was dropped as "not 5A", and the header behind it with it.
  QTest::newRow("replyHeaderAfterAStrayA5IsFound") << after({0xA5}) << true << 8;
  QTest::newRow("A5 then garbage") << after({0xA5, 0x13}) << true << 9;
  // The 5A counts only directly behind an A5. Here 13 stands between them, so all four bytes are
  // used up and no header is found.
  QTest::newRow("no header") << std::vector<uint8_t>{0xA5, 0x13, 0x5A, 0x00} << false << 4;
}

void TestGenericSerialProtocol::replyHeader() {
  QFETCH(std::vector<uint8_t>, stream);
  QFETCH(bool, found);
  QFETCH(int, consumed);
  // Fed as the driver reads: never more than the header still lacks.
  ReplyHeaderScanner scanner;
  // Reading no more than needed() leaves the bytes behind the header to whoever reads the reply's
  // body. With one stray A5 in front, the first read takes seven bytes, the scanner then lacks
  // one, and a second read of one byte completes it at position 8.
  size_t pos = 0;
  while (pos < stream.size() && !scanner.complete()) {
    const size_t n = std::min(scanner.needed(), stream.size() - pos);
    scanner.feed(stream.data() + pos, n);
    pos += n;
  }
  QCOMPARE(scanner.complete(), found);
  QCOMPARE(int(pos), consumed);
  if (found) {
    QCOMPARE(scanner.type(), uint8_t(4));
    QCOMPARE(scanner.length(), 20u);  // the mode bits are not part of the length
  }
}

// The information reply has a 7-byte header and 20 bytes of payload: model 9, firmware bytes 08
// 01, one more byte of 3, and a serial number counting from 0 to 15. The counting lets the test
// see whether any byte was lost or shifted.
void TestGenericSerialProtocol::inStreamReplies_data() {
  QTest::addColumn<std::vector<uint8_t>>("stream");
  QTest::addColumn<bool>("info");
  QTest::addColumn<bool>("health");
  std::vector<uint8_t> info = {0xA5, 0x5A, 20, 0, 0, 0, 0x04, 9, 0x08, 0x01, 3};
  for (int i = 0; i < 16; ++i) info.push_back(uint8_t(i));
  const std::vector<uint8_t> health = {0xA5, 0x5A, 3, 0, 0, 0, 0x06, 0x00, 0x00, 0x00};
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  QTest::newRow("information") << info << true << false;
  QTest::newRow("health then information between scan bytes")
      << join({{0xAA, 0x55, 0x13}, health, {0x01, 0x02}, info}) << true << true;
  // The cut keeps the header and 8 of the 20 payload bytes. If the parser went on filling the old
  // payload from the second reply, the serial number would end in 0 rather than 15, so it has to
  // start over at the new A5 5A.
  const std::vector<uint8_t> half(info.begin(), info.begin() + 15);
  QTest::newRow("interrupted information starts over cleanly") << join({half, info}) << true << false;
  QTest::newRow("information after a stray A5") << join({{0xA5}, info}) << true << false;
  // The start reply has type 81 and five payload bytes, which must be passed over without hiding
  // the information reply behind it.
  QTest::newRow("start reply is skipped") << join({{0xA5, 0x5A, 5, 0, 0, 0, 0x81, 1, 2, 3, 4, 5}, info})
                                          << true << false;
  // With length 0 the bytes 9, 8, 7 are not payload, although the type says information; nothing
  // may be caught from them.
  QTest::newRow("empty information is no information") << std::vector<uint8_t>{0xA5, 0x5A, 0, 0, 0, 0, 0x04, 9, 8, 7}
                                                       << false << false;
  QTest::newRow("information cut short") << half << false << false;
}

void TestGenericSerialProtocol::inStreamReplies() {
  QFETCH(std::vector<uint8_t>, stream);
  QFETCH(bool, info);
  QFETCH(bool, health);
  // In reads of 10 bytes, as the scan thread takes them.
  InStreamReplyParser parser;
  // The complete information reply is 27 bytes long and so spans three reads. The parser has to
  // keep its state from one buffer to the next, while the index it is fed starts again at 0.
  for (size_t start = 0; start < stream.size(); start += 10) {
    const size_t n = std::min<size_t>(10, stream.size() - start);
    for (size_t i = 0; i < n; ++i) parser.feed(stream.data() + start, i, n);
  }
  QCOMPARE(parser.infoCaught(), info);
  QCOMPARE(parser.healthCaught(), health);
  // caughtInfo() fills the record only if a reply was caught, and its result must agree with
  // infoCaught(). The last serial byte shows that the payload was taken to its end, and the bytes
  // 08 01 read low byte first give 0x0108.
  device_info record;
  QCOMPARE(parser.caughtInfo(record), info);
  if (info) {
    QCOMPARE(record.model, uint8_t(9));
    QCOMPARE(uint16_t(record.firmwareVersion), uint16_t(0x0108));  // a copy: the field is packed
    QCOMPARE(record.serialNumber[15], uint8_t(15));
  }
  // A caught reply stays until it is cleared, so without this call an old one would be taken for a
  // new one.
  parser.clearCaught();
  QVERIFY(!parser.infoCaught());
}

// A rate code means nothing without its model: code 1 is 16000 Hz on model 21 but 6000 Hz on model
// 8. The point time is 1000000000 divided by the rate and rounded down, so 18000 Hz gives 55555
// ns. A model of -1 gets 4000 Hz.
void TestGenericSerialProtocol::sampleTiming_data() {
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("code");
  QTest::addColumn<uint>("rateHz");
  QTest::addColumn<uint>("pointNs");
  QTest::newRow("model 13, code 2") << 13 << 2 << 18000u << 55555u;
  QTest::newRow("model 21, code 1") << 21 << 1 << 16000u << 62500u;
  QTest::newRow("model 8, code 1") << 8 << 1 << 6000u << 166666u;
  QTest::newRow("model 8, code 3") << 8 << 3 << 20000u << 50000u;
  QTest::newRow("model 101, code 0") << 101 << 0 << 4000u << 250000u;
  QTest::newRow("model 7, code 2") << 7 << 2 << 9000u << 111111u;
  QTest::newRow("model 15") << 15 << 0 << 5000u << 200000u;
  QTest::newRow("model 12") << 12 << 0 << 3000u << 333333u;
  QTest::newRow("model 200") << 200 << 0 << 20000u << 50000u;
  QTest::newRow("model 11") << 11 << 0 << 4000u << 250000u;
  QTest::newRow("not read yet") << -1 << 0 << 4000u << 250000u;
}

void TestGenericSerialProtocol::sampleTiming() {
  QFETCH(int, model);
  QFETCH(int, code);
  QFETCH(uint, rateHz);
  QFETCH(uint, pointNs);
  const SampleTiming timing = sampleTimingFor(model, code);
  QCOMPARE(timing.sampleRateHz, rateHz);
  QCOMPARE(timing.pointTimeNs, pointNs);
}

// In two-byte samples the low two bits of the word serve as intensity and also stay in the
// distance: 0x1237 gives intensity 3 and distance 0x1237.
void TestGenericSerialProtocol::sampleLayouts() {
  const uint8_t two[] = {0x37, 0x12};
  QCOMPARE(decodeSample(two, 2).distance, uint16_t(0x1237));
  QCOMPARE(decodeSample(two, 2).intensity, uint16_t(3));
  // 10-bit intensity 0x2C5 spread over the first byte and the distance word's low bits.
  const uint8_t three[] = {0xC5, 0xA2, 0x0F};
  // The word is 0x0FA2. Its low bits, 2, become bits 8 and 9 of the intensity above the byte C5,
  // and are cleared from the distance, which leaves 0x0FA0.
  QCOMPARE(decodeSample(three, 3).intensity, uint16_t(0x2C5));
  QCOMPARE(decodeSample(three, 3).distance, uint16_t(0x0FA0));
  // Four-byte samples hold two separate words, intensity first, so neither value gives bits to the
  // other.
  const uint8_t four[] = {0x00, 0x80, 0xE8, 0x03};
  QCOMPARE(decodeSample(four, 4).intensity, uint16_t(0x8000));
  QCOMPARE(decodeSample(four, 4).distance, uint16_t(1000));
}

// Angles are in 1/64 degree, shifted up by one with bit 0 set. The raw words mean 17920 (280
// degrees) and 1280 (20 degrees). Adding a full turn of 23040 to the last gives 6400 over ten
// intervals, a step of 640; results from 23040 up are brought back below it.
void TestGenericSerialProtocol::angleStepAcrossZeroEndsAtTheLastAngle() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  // 280 to 20 degrees in 11 samples: 10 degrees apart, across 0.
  MemorySource source(packet(0x20, 0x8C01, 0x0A01, words(std::vector<uint16_t>(11, 1000))));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(11));
  QCOMPARE(nodes[0].angleWord, uint16_t(17920 * 2 + 1));
  QCOMPARE(nodes[1].angleWord, uint16_t((17920 + 640) * 2 + 1));
  QCOMPARE(nodes[9].angleWord, uint16_t(640 * 2 + 1));
  QCOMPARE(nodes[10].angleWord, uint16_t(1280 * 2 + 1));  // 20 degrees, not 380
}

// The first packet sets a step of (2000 - 1000) / 10 = 100. The second runs from 7000 down to
// 6000, about 109 to 94 degrees, which is no crossing of zero. Dividing that difference would turn
// the angles backwards, so the reader goes on with 100.
void TestGenericSerialProtocol::lsaBelowFsaWithoutCrossingKeepsThePreviousStep() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  MemorySource source(packet(0x20, (1000 << 1) | 1, (2000 << 1) | 1, words(std::vector<uint16_t>(11, 500))));
  source.append(packet(0x22, (7000 << 1) | 1, (6000 << 1) | 1, words({500, 500, 500})));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(14));
  QCOMPARE(nodes[12].angleWord, uint16_t(7100 * 2 + 1));  // the step of 100 from before
  QCOMPARE(nodes[13].angleWord, uint16_t(7200 * 2 + 1));
}

void TestGenericSerialProtocol::singleSamplePacketAndCorrection_data() {
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("lidarType");
  QTest::addColumn<bool>("noSecondLevel");
  QTest::addColumn<int>("distance");
  QTest::addColumn<int>("angleQ6");
  const int fsa = 6400;  // 100 degrees
  QTest::newRow("time of flight: no correction") << 15 << 0 << false << 1000 << fsa;
  // x = 500 mm: atan((155.3 - 500) x 21.8 / 155.3 / 500) is -5.53 degrees.
  QTest::newRow("model 13: half the distance") << 13 << 0 << false << 1000 << fsa - 353;
  QTest::newRow("triangulation: a quarter of it") << 1 << 1 << false << 2000 << fsa - 353;
  QTest::newRow("no second level") << 13 << 0 << true << 1000 << fsa;
  QTest::newRow("no distance, no correction") << 13 << 0 << false << 0 << fsa;
}

// With one sample the first and last angles are equal and there is no interval to divide by, so
// the node's angle is the packet's angle plus the correction alone. The distance must come out in
// raw units, not as the millimetres used for the correction.
void TestGenericSerialProtocol::singleSamplePacketAndCorrection() {
  QFETCH(int, model);
  QFETCH(int, lidarType);
  QFETCH(bool, noSecondLevel);
  QFETCH(int, distance);
  QFETCH(int, angleQ6);
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings(0, model, lidarType, noSecondLevel));
  MemorySource source(packet(0x20, (6400 << 1) | 1, (6400 << 1) | 1, words({uint16_t(distance)})));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(1));
  QCOMPARE(int(nodes[0].angleWord), angleQ6 * 2 + 1);
  QCOMPARE(int(nodes[0].distance), distance);
}

// A packet with a bad checksum still yields one node per sample, so the number of nodes is kept,
// but its measurements are not passed on: the angle word is 1, which is zero degrees with the
// check bit, and the distance is 0. The three nodes give a single report.
void TestGenericSerialProtocol::badChecksumPacketGivesMarkedNodesAndOneReport() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  reader.setSettled(true);
  MemorySource source(packetDeg(0x20, 10, 12, {1000, 1001, 1002}, true));
  source.append(packetDeg(0x22, 13, 15, {1000, 1001, 1002}));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(6));
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(nodes[i].syncFlag, uint8_t(2));
    QCOMPARE(nodes[i].intensity, uint16_t(10));
    QCOMPARE(nodes[i].angleWord, uint16_t(1));
    QCOMPARE(nodes[i].distance, uint16_t(0));
    QCOMPARE(nodes[i].checksumError, uint8_t(1));
  }
  QCOMPARE(host.count(StateChecksum), 1);
  // The error stays until the next valid scan-start packet: the packet after is flagged too.
  QCOMPARE(nodes[3].checksumError, uint8_t(1));
  QCOMPARE(nodes[3].distance, uint16_t(1000));

  // The reader keeps its error state across sources. The scan start takes it over as packetError,
  // and the frequency of 100 comes from the upper seven bits of its CT.
  MemorySource next(packetDeg(kStart, 0, 0, {900}));
  node_info start;
  QCOMPARE(reader.next(next, start, 100), 0);
  QCOMPARE(start.syncFlag, uint8_t(1));
  QCOMPARE(start.packetError, uint8_t(1));
  QCOMPARE(start.scanFrequency, uint8_t(100));
}

// Stray bytes and a repeated AA are passed over without a report; only the AA followed by 13
// counts, which is why exactly one header error is expected. In AA AA 55 the second AA has to be
// kept as a possible start, or the whole packet would be lost.
void TestGenericSerialProtocol::headerSearchSkipsStrayBytesAndRepeatedAA() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  reader.setSettled(true);
  std::vector<uint8_t> stream = {0x01, 0x02, 0xAA};  // strays, then AA AA 55: one header
  const std::vector<uint8_t> good = packetDeg(0x20, 10, 11, {700, 701});
  stream.insert(stream.end(), good.begin(), good.end());
  // AA then a wrong byte: a header error, and the search goes on behind it.
  stream.insert(stream.end(), {0xAA, 0x13});
  const std::vector<uint8_t> second = packetDeg(0x22, 12, 13, {702, 703});
  stream.insert(stream.end(), second.begin(), second.end());
  MemorySource source(stream);
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(4));
  QCOMPARE(nodes[0].distance, uint16_t(700));
  QCOMPARE(nodes[3].distance, uint16_t(703));
  QCOMPARE(host.count(StateHeaderError), 1);
}

// A packet without samples has no node to return, so the same next() call has to go on to the
// following packet. Returning a failure instead would end readAll with nothing.
void TestGenericSerialProtocol::packetWithNoSamplesIsDropped() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  MemorySource source(packet(0x20, angleWordFor(5), angleWordFor(5), {}));
  source.append(packetDeg(0x22, 6, 7, {321, 322}));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(2));
  QCOMPARE(nodes[0].distance, uint16_t(321));
}

// Each revolution gives five nodes, so the scan starts are nodes 0, 5 and 10. The CRC byte comes
// after the revolution it covers, and so its value and verdict appear on the following scan start.
// Both full revolutions have the same CTs, which makes 83 right for the second as well and 5E
// wrong.
void TestGenericSerialProtocol::protocolOneCrcByteIsCheckedAndCarried() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings(1));
  // The revolution's CTs C9 20 22 give the CRC 0x83 (bit-reflected, polynomial 0x8C).
  MemorySource source(packetDeg(0xC9, 0, 0, {800}));
  source.append(packetDeg(0x20, 1, 2, {801, 802}));
  source.append(packetDeg(0x22, 3, 4, {803, 804}));
  source.append({0x83});
  source.append(packetDeg(0xC9, 0, 0, {805}));
  source.append(packetDeg(0x20, 1, 2, {801, 802}));
  source.append(packetDeg(0x22, 3, 4, {803, 804}));
  source.append({0x5E});  // wrong
  source.append(packetDeg(0xC9, 0, 0, {806}));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(11));
  QCOMPARE(nodes[5].syncFlag, uint8_t(1));
  QCOMPARE(nodes[5].moduleIndex, uint8_t(0x83));  // the byte between packets
  QCOMPARE(nodes[5].packetError, uint8_t(0));
  QCOMPARE(nodes[10].moduleIndex, uint8_t(0x5E));
  QCOMPARE(nodes[10].packetError, uint8_t(1));
  // Nodes outside a scan start carry no CRC byte and show FF.
  QCOMPARE(nodes[6].moduleIndex, uint8_t(0xFF));
}

// Under protocol version 0 no CRC byte is expected between packets, so these two bytes are an
// error. It marks the nodes that follow, passes to the next scan start as packetError and ends
// there, which leaves the last packet unmarked.
void TestGenericSerialProtocol::twoStrayBytesMarkTheNextRevolution() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings(0));
  MemorySource source(packetDeg(kStart, 0, 0, {800}));
  source.append({0x31, 0x32});
  source.append(packetDeg(0x20, 1, 2, {801, 802}));
  source.append(packetDeg(kStart, 0, 0, {803}));
  source.append(packetDeg(0x22, 1, 2, {804, 805}));
  const std::vector<node_info> nodes = readAll(reader, source);
  QCOMPARE(nodes.size(), size_t(6));
  QCOMPARE(nodes[0].packetError, uint8_t(0));
  QCOMPARE(nodes[1].checksumError, uint8_t(1));  // flagged after the stray bytes
  QCOMPARE(nodes[1].debugIndex, uint8_t(0xFF));
  QCOMPARE(nodes[3].packetError, uint8_t(1));  // the next valid scan start carries it
  QCOMPARE(nodes[4].checksumError, uint8_t(0));
  QCOMPARE(nodes[4].debugIndex, uint8_t(1));  // counted again from the scan start
  // The value is the packet's CT without its lowest bit: 0x22 shifted right by one is 0x11.
  QCOMPARE(nodes[4].debugValue, uint8_t(0x11));
}

// The host records errors in order, so the list shows that a single next() call both raised the
// block while searching and cleared it at the packet header, yet still returned the packet's node.
void TestGenericSerialProtocol::blockedDeviceIsReportedAndClearedByTheNextHeader() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  reader.setSettled(true);
  MemorySource source({0xA5, 0x5A, 0x00, 0x05});
  source.append(packetDeg(0x20, 1, 1, {500}));
  node_info node;
  QCOMPARE(reader.next(source, node, 100), 0);
  QCOMPARE(host.errors, (std::vector<int32_t>{kvlidar::DriverDeviceBlock, kvlidar::DriverNoError}));
  QCOMPARE(host.count(StateDeviceBlock), 1);

  // A single-channel device is not watched for it.
  RecordingHost quiet;
  // This is a second reader with its own host, so nothing recorded above can count here. The
  // packet must still be read, only without any error set.
  GenericPacketReader single(quiet);
  ReaderSettings s = settings();
  s.singleChannel = true;
  single.configure(s);
  single.setSettled(true);
  MemorySource again({0xA5, 0x5A, 0x05});
  again.append(packetDeg(0x20, 1, 1, {500}));
  QCOMPARE(single.next(again, node, 100), 0);
  QVERIFY(quiet.errors.empty());
}

// Each batch ends at the next scan start, and the laser is judged by how many of the revolution's
// samples have a distance. The host's error is left in place between batches, so the test sees it
// set by one revolution and cleared by the next.
void TestGenericSerialProtocol::laserFailureIsSetAndClearedPerRevolution() {
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  MemorySource source(packetDeg(kStart, 0, 0, {0}));
  source.append(packetDeg(0x20, 1, 3, {0, 600, 0}));  // one sample with a distance
  source.append(packetDeg(kStart, 0, 0, {0}));
  source.append(packetDeg(0x20, 1, 3, {600, 0, 601}));
  source.append(packetDeg(kStart, 0, 0, {0}));
  std::vector<node_info> batch(128);
  // readBatch takes the capacity in count and writes the number of nodes back, so each call begins
  // with the full 128 again.
  auto readRevolution = [&] {
    size_t count = batch.size();
    return reader.readBatch(source, batch.data(), count, 100);
  };
  // Regression: the part of a turn read before the first scan start was judged as a whole
  // revolution, so a start that met the stream at a scan start reported a failed laser.
  QCOMPARE(readRevolution(), 0);
  QCOMPARE(host.error, 0);
  QCOMPARE(host.count(StateLaserFailure), 0);
  // This revolution holds 0, 0, 600, 0: a single distance is not enough and the failure is set.
  // The next one holds 0, 600, 0, 601, and two distances clear it.
  QCOMPARE(readRevolution(), 0);
  QCOMPARE(host.error, int32_t(kvlidar::DriverLaserFailure));
  QCOMPARE(host.count(StateLaserFailure), 1);
  QCOMPARE(readRevolution(), 0);
  QCOMPARE(host.error, int32_t(kvlidar::DriverNoError));

  // Another error is not replaced by it.
  host.error = kvlidar::DriverTimeout;
  source.append(packetDeg(0x20, 1, 3, {0, 0, 0}));
  source.append(packetDeg(kStart, 0, 0, {0}));
  QCOMPARE(readRevolution(), 0);
  QCOMPARE(host.error, int32_t(kvlidar::DriverTimeout));
}

// The first next() takes in the whole first packet and stops at its last byte, so the position
// equals its size. The second node then comes from memory and the position does not move. Reading
// ahead would take bytes that belong to whatever follows the packet.
void TestGenericSerialProtocol::readerNeverReadsPastThePacket() {
  RecordingHost host;
  GenericPacketReader reader(host);
  ReaderSettings s = settings();
  s.sampleSize = 3;
  reader.configure(s);
  const std::vector<uint8_t> first = packet(0x20, angleWordFor(1), angleWordFor(2), {1, 0xE8, 0x03, 2, 0xEC, 0x03}, 3);
  MemorySource source(first);
  source.append(packet(0x22, angleWordFor(3), angleWordFor(4), {3, 0xF0, 0x03, 4, 0xF4, 0x03}, 3));
  node_info node;
  QCOMPARE(reader.next(source, node, 100), 0);
  QCOMPARE(source.position(), first.size());
  QCOMPARE(node.distance, uint16_t(1000));
  QCOMPARE(node.intensity, uint16_t(1));
  QCOMPARE(reader.next(source, node, 100), 0);  // from the packet already read
  QCOMPARE(source.position(), first.size());
}

// The fixed seed gives the same streams on each run, so a failing round can be repeated.
void TestGenericSerialProtocol::randomStreamsNeverBreakTheReader() {
  // Random bytes, alone and around real packets, under every sample size and both protocol
  // versions: the reader must neither crash nor lose the real packets behind the noise.
  std::mt19937 random(20240615);
  for (int round = 0; round < 600; ++round) {
    RecordingHost host;
    GenericPacketReader reader(host);
    ReaderSettings s = settings(round % 2, 13, round % 3 == 0 ? 1 : 0);
    // The sample size runs through 2, 3 and 4 while the protocol version alternates, so within six
    // rounds each size meets both versions. The lidar type is 1 exactly in the rounds with size 2.
    s.sampleSize = uint32_t(2 + round % 3);
    s.debug = round % 5 == 0;
    reader.configure(s);
    reader.setSettled(true);
    // The length can be 0, in which case the reader meets the real packets without any noise
    // before them.
    std::vector<uint8_t> stream(random() % 3000);
    for (uint8_t &b : stream) b = uint8_t(random());
    // Now and then bias the noise towards header bytes, where the search has most to decide.
    if (round % 4 == 0)
      for (size_t i = 0; i + 1 < stream.size(); i += 7) stream[i] = 0xAA, stream[i + 1] = 0x55;
    MemorySource source(stream);
    const std::vector<uint8_t> tail(s.sampleSize * 2, 0x10);
    const std::vector<uint8_t> real = packet(0x20, angleWordFor(30), angleWordFor(31), tail, int(s.sampleSize));
    for (int k = 0; k < 3; ++k) source.append(real);
    std::vector<node_info> batch(64);
    size_t guard = 0;
    // The guard turns a reader that keeps returning without using up bytes into a failed test
    // instead of an endless loop.
    while (source.left() > 0 && ++guard < 100000) {
      size_t count = batch.size();
      // A failed call may still have delivered nodes; these are checked and reading goes on. Only
      // a failure without nodes ends the round.
      if (reader.readBatch(source, batch.data(), count, 50) != 0 && count == 0) break;
      // Bit 0 of the angle word is set in every node, in the marked ones of bad packets too, so a
      // clear bit would mean a node that was never filled.
      for (size_t i = 0; i < count; ++i) QVERIFY(batch[i].angleWord & 1);
    }
    QVERIFY(guard < 100000);
  }
  // The same reader goes on reading good packets after noise.
  RecordingHost host;
  GenericPacketReader reader(host);
  reader.configure(settings());
  std::vector<uint8_t> noise(5000);
  for (uint8_t &b : noise) b = uint8_t(random());
  MemorySource source(noise);
  for (int k = 0; k < 4; ++k) source.append(packetDeg(0x20, 50, 51, {1234, 1235}));
  std::vector<node_info> nodes = readAll(reader, source);
  // readAll stops at the first failure, which noise can cause long before the end. If a pass
  // brings no node, one byte is dropped by hand so that the loop is sure to advance.
  while (source.left() > 0) {
    const std::vector<node_info> more = readAll(reader, source);
    if (more.empty() && source.left() > 0) {
      uint8_t skip;
      source.read(&skip, 1);
    }
    nodes.insert(nodes.end(), more.begin(), more.end());
  }
  // Four packets of two samples make eight nodes, but noise can take some of them or add nodes of
  // its own, so the count is only a lower bound. The last node being the second sample of the last
  // packet shows that the reader got back in step.
  QVERIFY(nodes.size() >= 6);
  QCOMPARE(nodes.back().distance, uint16_t(1235));
}

// Only memory buffers are read here, so a core application without a GUI or a serial port is
// enough.
QTEST_GUILESS_MAIN(TestGenericSerialProtocol)
#include "test_generic_serial_protocol.moc"
