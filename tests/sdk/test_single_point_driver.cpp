// The single-point driver: its packet reader fed from a buffer (median, header search, cut
// packets), and the driver end to end against the single-point emulator over a real
// pseudo-terminal (start without reply, the sequence of hand-overs, a broken header, console
// lines, reconnection) and through the front class as LaserScans.
#include "device_test_support.h"
#include "kv_lidar.h"
#include "lidar_setups.h"
#include "qbn_single_point_driver.h"
#include "reader_test_support.h"
#include "single_point_emulator.h"
#include "test_environment.h"

#include <QtTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>

using kvlidar::QBNSinglePointDriver;
using namespace kvlidar::single_point;

namespace {

std::vector<uint8_t> packetOf(const std::vector<uint16_t> &readings) {
  std::vector<uint8_t> out = {0xAA, 0x55};
  for (int i = 0; i < kReadingsPerPacket; ++i) {
    const uint16_t r = readings[size_t(i) % readings.size()];
    out.push_back(uint8_t(r & 0xFF));
    out.push_back(uint8_t(r >> 8));
  }
  return out;
}

size_t longestLine(const std::string &text) {
  size_t longest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  return longest;
}

std::vector<std::vector<node_info>> fetchSets(QBNSinglePointDriver &driver, size_t wanted, int timeoutMs) {
  return fetchBatches(driver, wanted, timeoutMs);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<uint16_t>)

class TestSinglePointDriver : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<spemu::Emulator> m_emu;
  std::unique_ptr<QBNSinglePointDriver> m_driver;
  StateRecorder m_parsing;
  StateRecorder m_reconnect;

  std::string link() const { return (m_env.workDir() + "/ttyQBN").toStdString(); }

  void bringUp(bool debug = false, uint32_t readingsPerSecond = 4000) {
    m_driver.reset();
    m_emu = std::make_unique<spemu::Emulator>();
    spemu::Options options;
    options.linkPath = link();
    options.readingsPerSecond = readingsPerSecond;
    QVERIFY(m_emu->start(options));
    m_driver = std::make_unique<QBNSinglePointDriver>();
    m_parsing.clear();
    m_reconnect.clear();
    m_driver->setParsingCallback(m_parsing.callback());
    m_driver->setAutoConnectCallback(m_reconnect.callback());
    m_driver->debugOutput = debug;
    QCOMPARE(m_driver->connect(link().c_str(), 230400), 0);
  }

 private slots:
  void initTestCase() { LogCapture::install(); }
  void cleanup() {
    m_driver.reset();
    m_emu.reset();
  }

  void median_data();
  void median();
  void readerSkipsStrayBytesWithoutError();
  void brokenHeaderLosesThePacket();
  void cutPacketIsDroppedWhole();

  void connectSendsNothingAndStartAwaitsNoReply();
  void handOversHoldThePreviousLastNodeAndThisPacket();
  void brokenHeaderOnTheWireIsReported();
  void perPacketLinesOnlyWithDebugOutput();
  void silenceAndHangUpAreRecovered();
  void frontClassDeliversTheTarget();
};

void TestSinglePointDriver::median_data() {
  QTest::addColumn<std::vector<uint16_t>>("readings");
  QTest::addColumn<int>("median");
  std::vector<uint16_t> ramp(40);
  std::iota(ramp.begin(), ramp.end(), uint16_t(0));
  std::shuffle(ramp.begin(), ramp.end(), std::mt19937(7));
  QTest::newRow("all equal") << std::vector<uint16_t>(40, 1234) << 1234;
  QTest::newRow("0..39 in any order: 19 and 20 halved, rounded down") << ramp << 19;
  // Regression: the two middle readings were summed in 16 bits.
  QTest::newRow("medianSumDoesNotOverflow") << std::vector<uint16_t>(40, 65535) << 65535;
  std::vector<uint16_t> halves(40, 0);
  std::fill(halves.begin() + 20, halves.end(), 1000);
  QTest::newRow("zeros count like any reading") << halves << 500;
  std::vector<uint16_t> outlier(40, 7);
  outlier[13] = 65535;
  QTest::newRow("one outlier") << outlier << 7;
}

void TestSinglePointDriver::median() {
  QFETCH(std::vector<uint16_t>, readings);
  QFETCH(int, median);
  QCOMPARE(int(medianOf(readings.data())), median);

  // The reader hands out 40 nodes carrying it; only the 40th is the scan-start node.
  RecordingHost host;
  SinglePointReader reader(host);
  MemorySource source(packetOf(readings));
  for (int i = 0; i < kReadingsPerPacket; ++i) {
    node_info node;
    QCOMPARE(reader.next(source, node, 100), 0);
    QCOMPARE(int(node.distance), median);
    QCOMPARE(node.angleWord, uint16_t(1));
    QCOMPARE(node.intensity, uint16_t(10));
    QCOMPARE(node.syncFlag, uint8_t(i == kReadingsPerPacket - 1 ? 1 : 2));
    QCOMPARE(node.debugIndex, uint8_t(0xFF));
    QCOMPARE(node.moduleIndex, uint8_t(0xFF));
  }
  QCOMPARE(source.left(), size_t(0));
}

void TestSinglePointDriver::readerSkipsStrayBytesWithoutError() {
  RecordingHost host;
  SinglePointReader reader(host);
  reader.setSettled(true);
  MemorySource source({0x13, 0x37});
  source.append(packetOf({800}));
  std::vector<node_info> nodes(64);
  size_t count = nodes.size();
  QCOMPARE(reader.readBatch(source, nodes.data(), count, 100), 0);
  QCOMPARE(count, size_t(40));
  QCOMPARE(nodes[39].distance, uint16_t(800));
  QCOMPARE(reader.strayBytes(), uint64_t(2));
  QVERIFY(host.errors.empty());
  QVERIFY(host.states.empty());
}

void TestSinglePointDriver::brokenHeaderLosesThePacket() {
  RecordingHost host;
  SinglePointReader reader(host);
  reader.setSettled(true);
  // AA AA 55 ...: the second AA is a header error, not a new start; the search resumes behind
  // it and finds the next packet.
  std::vector<uint8_t> stream = {0xAA};
  const std::vector<uint8_t> lost = packetOf({1111});
  stream.insert(stream.end(), lost.begin(), lost.end());
  MemorySource source(stream);
  source.append(packetOf({2222}));
  node_info node;
  QCOMPARE(reader.next(source, node, 100), 0);
  QCOMPARE(node.distance, uint16_t(2222));
  QCOMPARE(host.count(kvlidar::kvserial::StateHeaderError), 1);
}

void TestSinglePointDriver::cutPacketIsDroppedWhole() {
  RecordingHost host;
  SinglePointReader reader(host);
  std::vector<uint8_t> cut = packetOf({3333});
  cut.resize(2 + 30);  // the packet stops after 30 reading bytes
  MemorySource source(cut);
  node_info node;
  QVERIFY(reader.next(source, node, 100) != 0);
  QCOMPARE(reader.sampleIndex(), 0);  // no node; the next call searches a new header
  MemorySource next(packetOf({4444}));
  QCOMPARE(reader.next(next, node, 100), 0);
  QCOMPARE(node.distance, uint16_t(4444));
  QCOMPARE(reader.sampleIndex(), 1);  // the next 39 come without reading
  QCOMPARE(reader.next(next, node, 100), 0);
  QCOMPARE(next.left(), size_t(0));
}

void TestSinglePointDriver::connectSendsNothingAndStartAwaitsNoReply() {
  bringUp();
  QVERIFY(!m_driver->motorRunning());
  m_driver->setIntensityEnabled(true);
  QCOMPARE(m_driver->sampleSize(), 2u);

  QCOMPARE(m_driver->startScan(false, 1000), 0);
  QVERIFY(m_driver->isScanning());
  QVERIFY(m_driver->motorRunning());
  // The start is the first command the device got: connect sent nothing (only the DTR line
  // changes).
  QVERIFY(waitUntil([&] { return !m_emu->receivedCommands().empty(); }, 10000));
  QCOMPARE(m_emu->receivedCommands(), std::vector<uint8_t>{0x61});
  QCOMPARE(m_driver->pointTimeNs.load(), 250000u);  // no model read: 4000 per second
  m_emu->clearReceived();
  QCOMPARE(m_driver->startScan(false, 1000), 0);  // scanning already: nothing sent
  QCOMPARE(m_driver->stop(), 0);
  // The stop commands reach the device behind anything the second start could have sent.
  QVERIFY(waitUntil([&] { return !m_emu->streaming(); }, 10000));
  for (uint8_t code : m_emu->receivedCommands()) QVERIFY2(code == 0x00 || code == 0x65, qPrintable(QString::number(code, 16)));

  // A sensor that ignores the start still gets a running scan thread.
  m_emu->setReplyFault(0x60, spemu::ReplyFault::Muted);
  m_emu->setReplyFault(0x61, spemu::ReplyFault::Muted);
  QCOMPARE(m_driver->startScan(false, 1000), 0);
  QVERIFY(m_driver->isScanning());
}

void TestSinglePointDriver::handOversHoldThePreviousLastNodeAndThisPacket() {
  // Ten packets a second. A hand-over not fetched before the next packet closes is replaced by
  // the newer one, so a slow fetcher may skip sets; each set still joins two packets read one
  // after the other.
  bringUp(false, 400);
  m_emu->setClimbingReadings(1000);  // packet n: 40 readings of 1000 + n mm
  QCOMPARE(m_driver->startScan(false, 1000), 0);
  const std::vector<std::vector<node_info>> sets = fetchSets(*m_driver, 6, 8000);
  QCOMPARE(sets.size(), size_t(6));
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::vector<node_info> &set = sets[s];
    QCOMPARE(set.size(), size_t(40));
    // The previous packet's 40th node first, with its median; then this packet's first 39: the
    // reader lost no packet between the two.
    QCOMPARE(set[0].syncFlag, uint8_t(1));
    QCOMPARE(int(set[1].distance), int(set[0].distance) + 1);
    for (size_t i = 1; i < set.size(); ++i) {
      QCOMPARE(set[i].syncFlag, uint8_t(2));
      QCOMPARE(set[i].distance, set[1].distance);
      QCOMPARE(set[i].angleWord, uint16_t(1));
    }
    QVERIFY(set[0].stamp < 1000000000ull);  // the queue delay of the 40th node that closed it
    if (s > 0) QVERIFY(set[0].distance >= sets[s - 1][1].distance);  // never an older packet
  }
  // The first hand-over comes with the third packet: the start-up batch reads the first, the
  // second seeds the gathering.
  QVERIFY(sets[0][0].distance >= 1001);
}

void TestSinglePointDriver::brokenHeaderOnTheWireIsReported() {
  bringUp();
  m_emu->setClimbingReadings(2000);
  QCOMPARE(m_driver->startScan(false, 1000), 0);
  QCOMPARE(fetchSets(*m_driver, 3, 5000).size(), size_t(3));
  m_emu->injectBrokenHeader(1);
  QVERIFY(waitUntil([&] { return m_parsing.contains(2); }, 5000));
  // Exactly one packet is missing from the climbing sequence.
  int gaps = 0;
  const std::vector<std::vector<node_info>> sets = fetchSets(*m_driver, 10, 5000);
  for (const std::vector<node_info> &set : sets) gaps += set[1].distance - set[0].distance - 1;
  QVERIFY(gaps <= 1);
  QVERIFY(m_driver->isScanning());
}

void TestSinglePointDriver::perPacketLinesOnlyWithDebugOutput() {
  for (bool debug : {false, true}) {
    bringUp(debug);
    LogCapture::install().clear();
    FdCapture out(1);
    QCOMPARE(m_driver->startScan(false, 1000), 0);
    // Five sets fetched: the lines of the four before the last are written and flushed.
    QCOMPARE(fetchSets(*m_driver, 5, 10000).size(), size_t(5));
    // With debug output the dump's line is logged once it has grown.
    if (debug) QVERIFY(waitUntil([] { return longestLine(LogCapture::install().text()) > 100; }, 10000));
    m_driver->stop();
    const std::string text = out.text();
    // Regression: 40 checksum lines per packet and one line per hand-over filled the console
    // with debug output switched off.
    QCOMPARE(text.find("CheckSumcak:") != std::string::npos, debug);
    QCOMPARE(text.find("[cacheScanData] send count:40\n") != std::string::npos, debug);
    if (debug) {
      // The dump's line grows with back-to-back packets; it is logged before it gets long.
      const size_t longest = longestLine(LogCapture::install().text());
      QVERIFY(LogCapture::install().count("###Start Scan###") == 2);
      QVERIFY2(longest > 100 && longest < 5000, qPrintable(QString::number(longest)));
    }
  }
}

void TestSinglePointDriver::silenceAndHangUpAreRecovered() {
  bringUp();
  QCOMPARE(m_driver->startScan(false, 1000), 0);
  QCOMPARE(fetchSets(*m_driver, 2, 5000).size(), size_t(2));
  FdCapture err(2);
  m_emu->silenceFor(1400);
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == kvlidar::DriverTimeout; }, 4000));
  QCOMPARE(fetchSets(*m_driver, 2, 6000).size(), size_t(2));
  QVERIFY(err.text().find("timout count: 1\n") != std::string::npos);
  QVERIFY(!m_reconnect.contains(1));

  m_emu->hangUpFor(1500);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(0); }, 30000));
  QCOMPARE(m_reconnect.states().front(), 1);
  QVERIFY(m_reconnect.contains(2));
  QVERIFY(m_emu->streaming());  // restarted with 0x61
  QCOMPARE(fetchSets(*m_driver, 2, 8000).size(), size_t(2));
}

void TestSinglePointDriver::frontClassDeliversTheTarget() {
  m_emu = std::make_unique<spemu::Emulator>();
  spemu::Options options;
  options.linkPath = link();
  QVERIFY(m_emu->start(options));
  CKvLidar lidar;
  configureSinglePointLidar(lidar, link());
  QCOMPARE(lidar.initialize(), 0);  // no status step for a single-point sensor
  QVERIFY(m_emu->receivedCommands().empty());
  QVERIFY(lidar.turnOn());
  LaserScan scan;
  bool flag = false;
  int good = 0;
  for (int i = 0; i < 10 && good < 3; ++i) {
    if (!lidar.doProcessSimple(scan, flag)) continue;
    ++good;
    QCOMPARE(scan.pointCount, 40);
    for (const ScanPoint &point : scan.points) {
      QCOMPARE(point.angle, 0.0f);
      QCOMPARE(point.range, 1.234f);  // the median of 1230..1239, in metres
    }
  }
  QCOMPARE(good, 3);
  lidar.turnOff();
  lidar.disconnecting();
}

QTEST_GUILESS_MAIN(TestSinglePointDriver)
#include "test_single_point_driver.moc"
