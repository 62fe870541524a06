// The PLX driver against the PLX emulator on loopback: framed commands byte for byte, the
// network parameters, and the scan stream with its faults, time-outs and reconnection.
#include "device_test_support.h"
#include "network_test_support.h"
#include "plx_emulator.h"
#include "plx_lidar_driver.h"
#include "test_environment.h"

#include <QTest>

#include <cmath>
#include <memory>

using kvlidar::PLXLidarDriver;

namespace {

using Bytes = std::vector<uint8_t>;

float angleOf(const node_info &node) { return float(node.angleWord >> 1) / 64.0f; }

// The parameters the tests write: host 127.0.0.1, lidar 127.0.0.9, port 40000, serial bytes
// 0x10 to 0x1F.
plx_info writtenParameters() {
  plx_info info;
  const uint8_t local[4] = {127, 0, 0, 1}, remote[4] = {127, 0, 0, 9};
  std::copy(local, local + 4, info.localIp);
  std::copy(remote, remote + 4, info.remoteIp);
  info.port = 40000;
  for (int i = 0; i < 16; ++i) info.serialNumber[i] = uint8_t(0x10 + i);
  return info;
}

// Every point of the eight frames, the one at 360 (the next revolution's first) as well.
constexpr size_t kRevolutionNodes = 8 * plxemu::Emulator::kPointsPerFrame;

// The driver pointed at the emulator before anything is exchanged: it must never reach out to
// its default address, which is no loopback address.
class Driver : public PLXLidarDriver {
 public:
  using PLXLidarDriver::setLidarAddress;
};


}  // namespace

class TestPlxDriver : public QObject {
  Q_OBJECT

  std::unique_ptr<TestEnvironment> m_env;
  std::unique_ptr<plxemu::Emulator> m_device;
  std::unique_ptr<Driver> m_driver;
  StateRecorder m_states;
  uint16_t m_dataPort = 0;
  std::vector<node_info> m_nodes = std::vector<node_info>(kMaxNodesPerBatch);

  void startDevice(bool intensity = true) {
    m_device = std::make_unique<plxemu::Emulator>(intensity);
    plxemu::Emulator::Options options;
    options.dataHost = "127.0.0.1";
    options.dataPort = m_dataPort = nettest::freeUdpPort();
    QVERIFY(m_device->start(options));
    m_driver->setLidarAddress(m_device->address());
  }

  // As the front class connects a PLX: the model's host text first, then the lidar address.
  int connectDriver(bool intensity = true) {
    m_driver->setHostAddress("127.0.0.1:8080", 14, 127);
    const int result = m_driver->connect(m_device->address().c_str(), m_dataPort);
    m_driver->setIntensityEnabled(intensity);
    return result;
  }

  // The next revolution handed over within a generous deadline; empty when none came.
  std::vector<node_info> revolution(uint32_t timeoutMs = 4000) {
    size_t count = m_nodes.size();
    if (m_driver->fetchScanNodes(m_nodes.data(), count, timeoutMs) != 0) return {};
    return std::vector<node_info>(m_nodes.begin(), m_nodes.begin() + long(count));
  }

  // The scan thread waits a second before it reads, and the second's stream waits in the
  // socket. A frame spoiled now (its first datagram left out) is dropped when the driver gets to
  // it: from then on what the lidar sends is what the driver reads next.
  void waitUntilLive() {
    QVERIFY(!revolution(20000).empty());
    const uint64_t dropped = m_driver->droppedDatagrams();
    m_device->dropFirstHalves(1);
    QVERIFY(QTest::qWaitFor([&] { return m_driver->droppedDatagrams() > dropped; }, 20000));
  }

  // After a reconnection the revolution that was gathered across it is handed over as it is,
  // without the frames the lidar did not send. A whole revolution finished before the fault may
  // still wait to be fetched ahead of it, so revolutions count as whole again only when two
  // whole ones come in a row.
  void skipPartialRevolution() {
    int wholeInARow = 0;
    for (int i = 0; i < 5; ++i) {
      const auto nodes = revolution();
      QVERIFY2(!nodes.empty(), "no revolution");
      wholeInARow = nodes.size() == kRevolutionNodes ? wholeInARow + 1 : 0;
      if (wholeInARow == 2) return;
    }
    QFAIL("no two whole revolutions in a row after the reconnection");
  }

  // Revolutions keep coming for a while: each whole, every node on the scene.
  void expectWholeRevolutions(int wanted, bool intensity = true) {
    constexpr int kPoints = plxemu::Emulator::kPointsPerFrame;
    for (int i = 0; i < wanted; ++i) {
      const auto nodes = revolution();
      QVERIFY2(!nodes.empty(), "no revolution");
      QCOMPARE(nodes.size(), kRevolutionNodes);
      QCOMPARE(nodes.front().syncFlag & 1, 1);
      QCOMPARE(nodes.front().stamp, uint64_t(0));  // no transfer delay is known
      for (size_t n = 0; n < nodes.size(); ++n) {
        // The revolution starts with the node that ended the last one (with intensity the
        // last frame's last point, at 360; without, the point before it, as the one at 360 waits
        // to lead the next frame).
        long index = intensity ? long(n) - 1 : long(n) - 2;
        if (index < 0) index += 8 * kPoints;
        const int frame = int(index / kPoints), point = int(index % kPoints);
        const double degrees = frame * 45.0 + point * 45.0 / (kPoints - 1);
        const node_info &node = nodes[n];
        QVERIFY2(std::fabs(angleOf(node) - std::fmod(degrees, 360.0)) < 0.02,
                 qPrintable(QString("node %1 at %2, not %3").arg(n).arg(angleOf(node)).arg(degrees)));
        QCOMPARE(int(node.distance), int(std::lround(netemu::sceneRangeMm(degrees))));
        QCOMPARE(int(node.intensity), intensity ? netemu::sceneIntensity(degrees) : 0);
        QCOMPARE(node.scanFrequency, uint8_t(10));
        if (QTest::currentTestFailed()) return;
      }
    }
  }

 private slots:
  void initTestCase() {
    m_env = std::make_unique<TestEnvironment>();
    LogCapture::install();
  }

  void init() {
    m_driver = std::make_unique<Driver>();
    m_driver->setAutoConnectCallback([this](int state) { m_states.add(state); });
    m_states.clear();
  }

  void cleanup() {
    // As the front class does: the scan thread ends before the driver is destroyed.
    m_driver->disconnect();
    m_driver.reset();
    m_device.reset();
  }

  // --- commands -------------------------------------------------------------------------------

  void deviceInformation() {
    startDevice();
    device_info info;
    QCOMPARE(m_driver->getDeviceInfo(info, 1000), 0);
    QCOMPARE(int(info.model), int(plxemu::Emulator::kModelCode));
    QCOMPARE(uint16_t(info.firmwareVersion), uint16_t(0x0005));  // a copy: the field is packed
    QCOMPARE(int(info.hardwareVersion), int(plxemu::Emulator::kHardware));
    const auto serial = m_device->parameters().serial;
    QVERIFY(std::equal(serial.begin(), serial.end(), info.serialNumber));
    QCOMPARE(m_device->receivedFrames(), (std::vector<Bytes>{Bytes{0xA5, 0x10}}));
  }

  // A reply that is no answer gives -2, leaves the record alone and the connection open for the
  // next command.
  void badReplyToAGet_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("length byte one too large") << int(plxemu::ReplyFault::Overlong);
    QTest::newRow("end byte not FF") << int(plxemu::ReplyFault::BadCheck);
    QTest::newRow("no answer") << int(plxemu::ReplyFault::Lost);
  }
  void badReplyToAGet() {
    QFETCH(int, fault);
    startDevice();
    m_device->setReplyFault(0x10, plxemu::ReplyFault(fault));
    device_info info;
    info.model = 77;
    QCOMPARE(m_driver->getDeviceInfo(info, 1000), -2);
    QCOMPARE(int(info.model), 77);
    uint8_t address[4] = {9, 9, 9, 9};
    m_device->setReplyFault(0x15, plxemu::ReplyFault(fault));
    QCOMPARE(m_driver->getLocalIP(address), -2);
    QCOMPARE(int(address[0]), 9);
    m_device->setReplyFault(0x10, plxemu::ReplyFault::None);
    QCOMPARE(m_driver->getDeviceInfo(info, 1000), 0);
    QCOMPARE(m_device->connectionsAccepted(), 1);
  }

  void networkParametersRoundTrip() {
    startDevice();
    const plx_info wanted = writtenParameters();
    const uint8_t *local = wanted.localIp, *remote = wanted.remoteIp;
    FdCapture out(1);
    QCOMPARE(m_driver->setPLXInfo(wanted), 0);
    const std::string printed = out.text();
    QVERIFY2(printed.find("[PLXLidarDriver][setPLXInfo] SN:16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 \n") !=
                 std::string::npos, printed.c_str());
    QVERIFY(printed.find("[setSN]result:ee ff 01 25 ff 00 00 00 \n") != std::string::npos);
    QVERIFY(printed.find("setSN success\n") != std::string::npos);

    Bytes serialFrame{0xEE, 0xFF, 0x25, 0x16};
    serialFrame.insert(serialFrame.end(), wanted.serialNumber, wanted.serialNumber + 16);
    serialFrame.push_back(0xFF);
    const std::vector<Bytes> frames{
        {0xEE, 0xFF, 0x12, 0x04, 127, 0, 0, 9, 0xFF},
        {0xEE, 0xFF, 0x16, 0x02, 0x40, 0x9C, 0xFF},  // 40000, low byte first
        {0xEE, 0xFF, 0x14, 0x04, 127, 0, 0, 1, 0xFF},
        serialFrame,
        {0xA5, 0xD5},
    };
    QCOMPARE(m_device->receivedFrames(), frames);
    QCOMPARE(m_device->connectionsAccepted(), 5);  // each command on a connection of its own

    plx_info read;
    QCOMPARE(m_driver->getPLXInfo(read), 0);
    QVERIFY(std::equal(local, local + 4, read.localIp));
    QVERIFY(std::equal(remote, remote + 4, read.remoteIp));
    QCOMPARE(read.port, uint16_t(40000));
    QVERIFY(std::equal(wanted.serialNumber, wanted.serialNumber + 16, read.serialNumber));
    QCOMPARE(int(read.model), int(plxemu::Emulator::kModelCode));
    QCOMPARE(int(read.firmwareVersion), int(plxemu::Emulator::kFirmware));
    QCOMPARE(int(read.hardwareVersion), int(plxemu::Emulator::kHardware));
  }

  // Not every lidar acknowledges a set, a commit or a reset: an unanswered one was still sent and
  // taken, so it is no failure (what the lidar took is read back by the window).
  void unacknowledgedCommandsAreCarriedOut_data() {
    QTest::addColumn<int>("command");  // left unanswered; 0: none of them is answered
    QTest::newRow("lidar address") << 0x12;
    QTest::newRow("lidar port") << 0x16;
    QTest::newRow("host address") << 0x14;
    QTest::newRow("serial number") << 0x25;
    QTest::newRow("commit") << 0xD5;
    QTest::newRow("reset") << 0x19;
    QTest::newRow("a lidar that acknowledges nothing") << 0;
  }
  void unacknowledgedCommandsAreCarriedOut() {
    QFETCH(int, command);
    startDevice();
    if (command == 0)
      m_device->setCommandsUnacknowledged(true);
    else
      m_device->setReplyFault(uint8_t(command), plxemu::ReplyFault::Lost);
    const plx_info wanted = writtenParameters();
    FdCapture out(1);
    QCOMPARE(m_driver->setPLXInfo(wanted), 0);
    QVERIFY(out.text().find("setSN success\n") != std::string::npos);
    const plxemu::Parameters held = m_device->parameters();
    QVERIFY(std::equal(wanted.remoteIp, wanted.remoteIp + 4, held.lidarIp.begin()));
    QVERIFY(std::equal(wanted.localIp, wanted.localIp + 4, held.hostIp.begin()));
    QCOMPARE(held.lidarPort, uint16_t(40000));
    QVERIFY(std::equal(wanted.serialNumber, wanted.serialNumber + 16, held.serial.begin()));

    // The reset is committed whether or not it was answered.
    m_device->clearReceivedFrames();
    QCOMPARE(m_driver->resetLidarConfig(), 0);
    QCOMPARE(m_device->receivedFrames(), (std::vector<Bytes>{{0xA5, 0x19}, {0xA5, 0xD5}}));
    QCOMPARE(m_device->parameters().lidarPort, uint16_t(2368));
    QCOMPARE(m_driver->commitConfig(), 0);
  }

  void resetRestoresTheFactoryConfiguration() {
    startDevice();
    const plxemu::Parameters factory = m_device->parameters();
    plx_info changed;
    changed.port = 1234;
    const uint8_t local[4] = {127, 0, 0, 7};
    std::copy(local, local + 4, changed.localIp);
    QCOMPARE(m_driver->setPLXInfo(changed), 0);
    QCOMPARE(m_device->parameters().lidarPort, uint16_t(1234));
    m_device->clearReceivedFrames();

    FdCapture out(1);
    QCOMPARE(m_driver->resetLidarConfig(), 0);
    QVERIFY(out.text().find("[resetLidarConfig]result:ee ff 01 19 ff 00 00 00 \n") != std::string::npos);
    QCOMPARE(m_device->receivedFrames(), (std::vector<Bytes>{{0xA5, 0x19}, {0xA5, 0xD5}}));
    QCOMPARE(m_device->parameters().lidarPort, factory.lidarPort);
    QVERIFY(m_device->parameters().hostIp == factory.hostIp);
  }

  void commandsWithoutALidar() {
    m_device = std::make_unique<plxemu::Emulator>();
    m_driver->setLidarAddress(nettest::silentLoopbackAddress(8080));
    device_info info;
    QCOMPARE(m_driver->getDeviceInfo(info, 1000), -1);
    const uint8_t address[4] = {127, 0, 0, 1};
    QCOMPARE(m_driver->setLocalIP(address), -1);
    QCOMPARE(m_driver->commitConfig(), -1);
    QCOMPARE(m_driver->resetLidarConfig(), -1);
    plx_info plx;
    QCOMPARE(m_driver->getPLXInfo(plx), -1);
    QVERIFY(!m_driver->startMeasure());
    scan_frequency frequency;
    QCOMPARE(m_driver->getScanFrequency(frequency, 1000), -2);
    QCOMPARE(m_driver->connect(nettest::silentLoopbackAddress(8080).c_str(), 8000), -2);
    QCOMPARE(QString(m_driver->DescribeError(true)), QString("No server is listening at remote address."));
  }

  // --- connecting -----------------------------------------------------------------------------

  // The front class keeps only the points inside the cached field of view; a PLX that never
  // read it would keep almost nothing. A lidar that does not know a key scans the whole turn.
  void fieldOfViewIsReadOnConnect_data() {
    QTest::addColumn<QString>("start");  // the lidar's fov_start; empty: it does not know the key
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("fovStart");
    QTest::addColumn<int>("fovEnd");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("both answered") << "10" << "350" << 10 << 350 << QStringList();
    QTest::newRow("end unanswered") << "10" << "" << 10 << 360
                                    << QStringList{"Failed to config fov_end: field of view to 360 degrees"};
    QTest::newRow("neither answered") << "" << "" << 0 << 360
                                      << QStringList{"Failed to config fov_start: field of view from 0 degrees",
                                                     "Failed to config fov_end: field of view to 360 degrees"};
  }
  void fieldOfViewIsReadOnConnect() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, fovStart);
    QFETCH(int, fovEnd);
    QFETCH(QStringList, logged);
    startDevice();
    if (start.isEmpty()) m_device->removeKey("fov_start"); else m_device->setKey("fov_start", start.toStdString());
    if (end.isEmpty()) m_device->removeKey("fov_end"); else m_device->setKey("fov_end", end.toStdString());
    LogCapture::install().clear();
    QCOMPARE(connectDriver(), 0);
    const net_config config = m_driver->cachedScanConfig();
    QCOMPARE(config.fov_start, fovStart);
    QCOMPARE(config.fov_end, fovEnd);
    QCOMPARE(QString(config.dataRecvIp), QString("127.0.0.1"));  // the host text's address
    QCOMPARE(config.dataRecvPort, int(m_dataPort));
    const std::string log = LogCapture::install().text();
    for (const QString &line : logged) QVERIFY2(log.find(line.toStdString()) != std::string::npos, log.c_str());
    QCOMPARE(LogCapture::install().count("Failed to config fov_"), int(logged.size()));
  }

  void dataSocketBindsTheHostAddress() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QVERIFY(m_driver->isConnected());
    // Only 127.0.0.1 is taken: another address can still have the port.
    QVERIFY(!nettest::bindsUdp("127.0.0.1", m_dataPort));
    QVERIFY(nettest::bindsUdp("127.0.0.3", m_dataPort));
    m_driver->disconnect();
    QVERIFY(nettest::bindsUdp("127.0.0.1", m_dataPort));
    // A host address this computer does not have cannot receive anything.
    m_driver->setHostAddress("192.0.2.1", 9, 192);
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), -2);
    QVERIFY(!m_driver->isConnected());
  }

  void disconnectClearsTheConnectedState() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QVERIFY(m_driver->isConnected());
    m_driver->disconnect();
    QVERIFY(!m_driver->isConnected());
  }

  void dataPortIsRangeChecked() {
    startDevice();
    m_driver->setHostAddress("127.0.0.1", 9, 127);
    QCOMPARE(m_driver->connect(m_device->address().c_str(), 70000), -2);
    QCOMPARE(QString(m_driver->DescribeError(false)), QString("Invalid destination port specified."));
    QCOMPARE(m_driver->connect(m_device->address().c_str(), 0), -2);
  }

  // --- scanning -------------------------------------------------------------------------------

  // The scan thread waits a second before its first receive while the lidar sends 160
  // datagrams a second, more than the system's default receive buffer holds. The socket's own
  // buffer keeps that second, and pairing the halves by size keeps them in step.
  void firstSecondOfStreamKeepsItsHalvesInStep() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(m_device->streaming());
    expectWholeRevolutions(5);
    QCOMPARE(m_driver->droppedDatagrams(), uint64_t(0));
    QVERIFY(m_states.states().empty());  // no reconnection
    QCOMPARE(m_driver->stop(), 0);
    QVERIFY(!m_device->streaming());
    QVERIFY(!m_driver->isScanning());
  }

  void revolutionsWithoutIntensity() {
    startDevice(false);
    QCOMPARE(connectDriver(false), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    expectWholeRevolutions(3, false);
  }

  // Damaged or foreign datagrams are dropped; the stream goes on without a reconnection.
  void faultsInTheStream_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("second halves without their first") << "dropFirst";
    QTest::newRow("first halves without their second") << "dropSecond";
    QTest::newRow("short datagrams") << "short";
    QTest::newRow("a point count larger than the frame") << "oversized";
    QTest::newRow("an end angle below the start angle") << "reversed";
    QTest::newRow("datagrams from another address") << "spoofed";
  }
  void faultsInTheStream() {
    QFETCH(QString, fault);
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    waitUntilLive();
    if (QTest::currentTestFailed()) return;
    const uint64_t droppedBefore = m_driver->droppedDatagrams();
    const int frames = fault == "oversized" ? 2 : 12;
    if (fault == "dropFirst") m_device->dropFirstHalves(frames);
    else if (fault == "dropSecond") m_device->dropSecondHalves(frames);
    else QVERIFY(nettest::injectStreamFault(*m_device, fault.toStdString(), frames));
    // The damaged revolutions pass; then whole ones come again.
    const auto after = nettest::revolutionsAfterFault([this] { return revolution(); }, *m_device, frames,
                                                      plxemu::Emulator::kFramesPerRevolution, kRevolutionNodes);
    QVERIFY2(!after.stopped, "the stream stopped");
    QCOMPARE(after.whole, 2);
    QVERIFY(!after.foreign);
    if (fault == "dropFirst" || fault == "dropSecond" || fault == "short")
      QVERIFY2(m_driver->droppedDatagrams() >= droppedBefore + uint64_t(frames),
               qPrintable(QString("%1 after %2").arg(m_driver->droppedDatagrams()).arg(droppedBefore)));
    QVERIFY(!m_states.contains(kvlidar::AutoConnectStarted));
  }

  void wrongMagicReconnectsAtOnce() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    m_device->injectBadMagic(1);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectDone); }, 15000));
    QCOMPARE(m_states.states().front(), int(kvlidar::AutoConnectStarted));
    skipPartialRevolution();
    expectWholeRevolutions(2);
    QVERIFY(m_driver->isScanning());
  }

  // Two missing frames are waited out and counted; the third starts the reconnection, which
  // ends once the lidar sends again.
  void silenceIsToleratedTwiceThenReconnects() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    FdCapture err(2);
    m_device->silenceFor(7000);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectStarted); }, 15000));
    const std::string printed = err.text();
    QVERIFY2(printed.find("timout count: 1\ntimout count: 2\n") != std::string::npos, printed.c_str());
    QVERIFY(printed.find("timout count: 3") == std::string::npos);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectDone); }, 15000));
    skipPartialRevolution();
    expectWholeRevolutions(2);
  }

  // A lidar that is gone refuses connections: every failed connect reports 2 until it is back.
  void lidarGoneAndBack() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    m_device->hangUpFor(-1);
    m_device->silenceFor(60000);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectAttemptFailed); }, 20000));
    m_device->silenceFor(0);
    m_device->reappear();
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectDone); }, 20000));
    const auto states = m_states.states();
    QCOMPARE(states.front(), int(kvlidar::AutoConnectStarted));
    QCOMPARE(states.back(), int(kvlidar::AutoConnectDone));
    skipPartialRevolution();
    expectWholeRevolutions(1);
  }

  void stopEndsAReconnection() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    m_device->hangUpFor(-1);
    m_device->injectBadMagic(1);
    QVERIFY(QTest::qWaitFor([&] { return m_states.contains(kvlidar::AutoConnectAttemptFailed); }, 20000));
    QCOMPARE(m_driver->stop(), 0);
    // stop joined the scan thread: nothing is left that could still report.
    QVERIFY(!m_driver->isScanning());
    QVERIFY(!m_states.contains(kvlidar::AutoConnectDone));
  }

  void withoutAutoReconnectTheThreadEnds() {
    startDevice();
    QCOMPARE(connectDriver(), 0);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    QVERIFY(!revolution().empty());
    m_driver->setAutoReconnect(false);
    FdCapture err(2);
    m_device->injectBadMagic(1);
    QVERIFY(QTest::qWaitFor([&] { return !m_driver->isScanning(); }, 10000));
    QVERIFY(err.text().find("exit scanning thread!!\n") != std::string::npos);
    QVERIFY(m_states.states().empty());
    // A new start runs a new thread.
    m_driver->setAutoReconnect(true);
    QCOMPARE(m_driver->startScan(false, 2000), 0);
    expectWholeRevolutions(1);
  }
};

QTEST_GUILESS_MAIN(TestPlxDriver)
#include "test_plx_driver.moc"
