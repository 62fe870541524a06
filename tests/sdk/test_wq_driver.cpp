// The WQ driver against the WQ emulator on loopback: connecting through the device's
// configuration, starting and stopping with enable keys, revolutions of the scene, damaged and
// foreign datagrams, and the reconnection after silence.
#include "device_test_support.h"
#include "network_test_support.h"
#include "test_environment.h"
#include "wq_emulator.h"
#include "wq_lidar_driver.h"

#include <QTest>

#include <cmath>
#include <memory>

using kvlidar::WQLidarDriver;

namespace {

// The lowest bit is not part of the angle; the bits above it count in steps of 1/64 degree. A word
// of 5761 gives 2880 after the shift, and 2880 / 64 is 45.0 degrees.
float angleOf(const node_info &node) { return float(node.angleWord >> 1) / 64.0f; }


}  // namespace

// Each test gets its own emulator and driver from init(), while the environment is made once for
// the whole run. init() does not start the emulator, so a test can change its keys first and then
// call startDevice().
class TestWqDriver : public QObject {
  Q_OBJECT

  std::unique_ptr<TestEnvironment> m_env;
  std::unique_ptr<wqemu::Emulator> m_device;
  std::unique_ptr<WQLidarDriver> m_driver;
  StateRecorder m_states;
  uint16_t m_dataPort = 0;
  std::vector<node_info> m_nodes = std::vector<node_info>(kMaxNodesPerBatch);

  void startDevice() {
    wqemu::Emulator::Options options;
    options.dataHost = "127.0.0.1";
    options.dataPort = m_dataPort = nettest::freeUdpPort();
    QVERIFY(m_device->start(options));
  }

  // The count goes in as the room in m_nodes and comes back as the number of nodes fetched. A
  // fetch that fails or times out gives an empty vector.
  std::vector<node_info> revolution(uint32_t timeoutMs = 4000) {
    size_t count = m_nodes.size();
    if (m_driver->fetchScanNodes(m_nodes.data(), count, timeoutMs) != 0) return {};
    return std::vector<node_info>(m_nodes.begin(), m_nodes.begin() + long(count));
  }

  // A revolution runs from the node that ended the previous one to the node before its own end.
  void expectRevolution(const std::vector<node_info> &nodes, float firstDeg, float lastDeg, size_t points) {
    // The size comes first because a mismatch returns from here, before front() and nodes[1] are
    // read from a vector that may be too short.
    QCOMPARE(nodes.size(), points);
    QCOMPARE(nodes.front().syncFlag & 1, 1);
    QCOMPARE(nodes.front().stamp, uint64_t(0));  // no transfer delay is known
    // In a full turn node 0 is at 359.75 degrees, node 1 at 0 and node 1439 at 359.5. With a field
    // from 45 to 315 degrees node 0 is at 315, node 1 at 45 and node 1080 at 314.75.
    QCOMPARE(angleOf(nodes.front()), lastDeg);
    QCOMPARE(angleOf(nodes[1]), firstDeg);
    for (size_t i = 1; i < nodes.size(); ++i) {
      const float degrees = angleOf(nodes[i]);
      const float expected = firstDeg + 0.25f * float(i - 1);
      // The tolerance is a little wider than one step of the angle word, 1/64 or about 0.0156
      // degrees.
      QVERIFY2(std::fabs(degrees - expected) < 0.02f, qPrintable(QString("node %1 at %2").arg(i).arg(degrees)));
      const double sceneDeg = double(expected);
      // Range and intensity are worked out from the nominal angle, not the decoded one, so the
      // rounding of the angle word does not shift the expected values.
      QCOMPARE(int(nodes[i].distance), int(std::lround(netemu::sceneRangeMm(sceneDeg))));
      QCOMPARE(int(nodes[i].intensity), 4 * netemu::sceneIntensity(sceneDeg));
      QCOMPARE(nodes[i].syncFlag, uint8_t(2));
    }
  }

 private slots:
  void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

  void init() {
    m_device = std::make_unique<wqemu::Emulator>();
    m_driver = std::make_unique<WQLidarDriver>(2);
    m_driver->setAutoConnectCallback([this](int state) { m_states.add(state); });
    m_states.clear();
  }

  void cleanup() {
    // As the front class does: the scan thread ends before the driver is destroyed.
    m_driver->disconnect();
    m_driver.reset();
    m_device.reset();
  }

  // The device sends where its configuration says: the data socket listens on that address and
  // port, whatever port connect was given.
  void connectListensWhereTheDeviceSends() {
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), 8000), 0);
    QVERIFY(m_driver->isConnected());
    QCOMPARE(m_device->receivedLines().size(), size_t(15));
    QCOMPARE(m_driver->cachedScanConfig().dataRecvPort, int(m_dataPort));
    // The probe cannot bind because the driver's data socket holds this address and port; after
    // disconnect() the same probe has to succeed.
    QVERIFY(!nettest::bindsUdp("127.0.0.1", m_dataPort));
    QVERIFY(nettest::bindsUdp("127.0.0.3", m_dataPort));    // the host address, not every address
    device_info info;
    // A marker the driver must leave alone: getDeviceInfo() succeeds without writing this byte.
    info.serialNumber[0] = 42;
    QCOMPARE(m_driver->getDeviceInfo(info, 1000), 0);
    QCOMPARE(int(info.model), 200);
    QCOMPARE(uint16_t(info.firmwareVersion), uint16_t(0));  // a copy: the field is packed
    QCOMPARE(int(info.serialNumber[0]), 42);
    m_driver->disconnect();
    QVERIFY(!m_driver->isConnected());
    QVERIFY(nettest::bindsUdp("127.0.0.1", m_dataPort));
  }

  void connectFails_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("no device") << "none";
    QTest::newRow("a required key unanswered") << "key";
    QTest::newRow("the data port is taken") << "busy";
  }
  // The three causes share the result -2, so the busy port is told apart by its error text and by
  // the motor key.
  void connectFails() {
    QFETCH(QString, why);
    std::string address;
    int blocker = -1;
    if (why == "none") {
      address = nettest::silentLoopbackAddress(WQLidarDriver::kDefaultConfigPort);
    } else {
      startDevice();
      address = m_device->address();
      if (why == "key") m_device->removeKey("deviceIp");
      if (why == "busy") {
        blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_dataPort);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        QCOMPARE(::bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
      }
    }
    QCOMPARE(m_driver->connect(address.c_str(), 8000), -2);
    QVERIFY(!m_driver->isConnected());
    if (why == "busy") {
      QCOMPARE(QString(m_driver->DescribeError(false)), QString("Address already in use."));
      QCOMPARE(m_device->key("motor_en"), std::string("0"));  // told to stop
      ::close(blocker);
    }
  }

  void startAndStopWriteTheEnables() {
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    m_device->clearReceived();
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(m_driver->isScanning());
    QVERIFY(m_device->streaming());
    QCOMPARE(m_device->receivedLines(), (std::vector<std::string>{"motor_en=1", "laser_en=1"}));
    m_device->clearReceived();
    QCOMPARE(m_driver->stop(), 0);
    QVERIFY(!m_driver->isScanning());
    QVERIFY(!m_device->streaming());
    QCOMPARE(m_device->receivedLines(), (std::vector<std::string>{"motor_en=0", "laser_en=0"}));
    // A device that does not answer the enables has not started.
    m_device->setWritesUnanswered(true);
    QCOMPARE(m_driver->startScan(false, 2000), -2);
    QVERIFY(!m_driver->isScanning());
  }

  void revolutionsFollowTheScene_data() {
    QTest::addColumn<bool>("perPoint");
    QTest::addColumn<int>("fovStart");
    QTest::addColumn<int>("fovEnd");
    QTest::newRow("full turn, even steps") << false << 0 << 360;
    QTest::newRow("full turn, an increment per point") << true << 0 << 360;
    QTest::newRow("a field of 270 degrees") << false << 45 << 315;
  }
  // The field is set in the emulator before the driver connects, because connect reads it from the
  // device's configuration into the cached one.
  void revolutionsFollowTheScene() {
    QFETCH(bool, perPoint);
    QFETCH(int, fovStart);
    QFETCH(int, fovEnd);
    m_device->setPerPointAngles(perPoint);
    m_device->setKey("fov_start", std::to_string(fovStart));
    m_device->setKey("fov_end", std::to_string(fovEnd));
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    QCOMPARE(m_driver->cachedScanConfig().fov_start, fovStart);
    QCOMPARE(m_driver->cachedScanConfig().fov_end, fovEnd);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    const bool full = fovEnd - fovStart == 360;
    // At four points per degree a full turn has 360 * 4 = 1440, since 360 degrees would be 0 again
    // and the last point is 359.75. A field of 270 degrees includes both ends: 270 * 4 + 1 = 1081.
    const size_t points = full ? 1440 : size_t(fovEnd - fovStart) * 4 + 1;
    const float lastDeg = full ? 359.75f : float(fovEnd);
    for (int i = 0; i < 3; ++i) {
      const auto nodes = revolution();
      QVERIFY2(!nodes.empty(), "no revolution");
      expectRevolution(nodes, float(fovStart), lastDeg, points);
      // A failed check inside expectRevolution() returns from that helper alone, so the loop has
      // to ask for the failure and stop.
      if (QTest::currentTestFailed()) return;
    }
    QVERIFY(m_states.states().empty());
  }

  // Damaged datagrams count as time-outs, two in a row tolerated, and lose the revolution they
  // fall in; foreign ones never reach the driver. No reconnection follows.
  void damagedAndForeignDatagrams_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("wrong magic") << "magic";
    QTest::newRow("short datagram") << "short";
    QTest::newRow("a point count larger than the datagram") << "oversized";
    QTest::newRow("an end angle below the start angle") << "reversed";
    QTest::newRow("datagrams from another address") << "spoofed";
  }
  void damagedAndForeignDatagrams() {
    QFETCH(QString, fault);
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    FdCapture err(2);
    // A single damaged datagram stays below the limit of time-outs in a row. The spoofed and
    // reversed faults are injected 24 times and are left out of the drop count check below.
    const int frames = fault == "spoofed" || fault == "reversed" ? 24 : 1;
    QVERIFY(nettest::injectStreamFault(*m_device, fault.toStdString(), frames));
    const auto after = nettest::revolutionsAfterFault([this] { return revolution(); }, *m_device, frames, 12, 1440);
    QVERIFY2(!after.stopped, "the stream stopped");
    QCOMPARE(after.whole, 2);
    QVERIFY(!after.foreign);
    const std::string printed = err.text();
    if (fault == "magic" || fault == "short" || fault == "oversized") {
      QCOMPARE(m_driver->droppedDatagrams(), uint64_t(frames));
      // The text has to match the driver's output letter for letter, its spelling included.
      QVERIFY2(printed.find("timout count: 1\n") != std::string::npos, printed.c_str());
    }
    QVERIFY(!m_states.contains(kvlidar::AutoConnectStarted));
  }

  void silenceEndsInAReconnection() {
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    // The device falls silent for a limited time and then resumes by itself, so the reconnection
    // can finish within the second wait.
    m_device->silenceFor(7000);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectStarted); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectDone); }, 15000));
    // The revolution gathered across the reconnection is dropped: every one handed over is whole.
    for (int i = 0; i < 2; ++i) {
      const auto nodes = revolution(10000);
      QVERIFY2(!nodes.empty(), "no revolution after the reconnection");
      QCOMPARE(nodes.size(), size_t(1440));
    }
    QVERIFY(m_device->streaming());
  }

  void stopDuringAReconnection() {
    startDevice();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    m_device->hangUpFor(-1);
    // The silence outlasts the 20 s wait below, so the stream cannot come back and end the
    // reconnection before stop() is called.
    m_device->silenceFor(60000);
    // A failed attempt shows that the reconnection is under way and not yet done, so stop() has to
    // break it off.
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectAttemptFailed); }, 20000));
    m_driver->stop();
    // stop joined the scan thread: nothing is left that could still report.
    QVERIFY(!m_driver->isScanning());
    QVERIFY(!m_states.contains(kvlidar::AutoConnectDone));
  }
};

QTEST_GUILESS_MAIN(TestWqDriver)
#include "test_wq_driver.moc"
