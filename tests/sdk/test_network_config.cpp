// The text configuration protocol of the network lidars, exchanged by a WQ driver with the WQ
// emulator over a loopback TCP connection: reading the whole configuration, writing, the
// scan-frequency steps, and devices that answer late, twice, in pieces, under another name or
// not at all.
#include "ActiveSocket.h"
#include "network_test_support.h"
#include "test_environment.h"
#include "wq_emulator.h"
#include "wq_lidar_driver.h"

#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>

using kvlidar::WQLidarDriver;

namespace {
// The driver pointed at the emulator before anything is exchanged: it must never reach out to
// its default address, which is no loopback address.
class Driver : public WQLidarDriver {
 public:
  using WQLidarDriver::setLidarAddress;
  // What arrived on the command connection and waits to be read, left in place.
  std::string waitingInput() const {
    if (!m_commandSocket) return {};
    char buffer[512];
    const ssize_t n = ::recv(m_commandSocket->GetSocketDescriptor(), buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }
};
}  // namespace

class TestNetworkConfig : public QObject {
  Q_OBJECT

  std::unique_ptr<TestEnvironment> m_env;
  std::unique_ptr<wqemu::Emulator> m_device;
  std::unique_ptr<Driver> m_driver;
  uint16_t m_dataPort = 0;

  void startDevice() {
    wqemu::Emulator::Options options;
    options.dataHost = "127.0.0.1";
    options.dataPort = m_dataPort = nettest::freeUdpPort();
    QVERIFY(m_device->start(options));
    m_driver->setLidarAddress(m_device->address());
  }

  // Opens the command connection and exchanges one key.
  bool exchange(const char *key, const std::string *value, std::string &answer) {
    if (!m_driver->configPortConnect(m_device->address(), WQLidarDriver::kDefaultConfigPort)) return false;
    return m_driver->exchangeConfigValue(key, value, answer);
  }

 private slots:
  void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

  void init() {
    m_device = std::make_unique<wqemu::Emulator>();
    m_driver = std::make_unique<Driver>();
  }

  void cleanup() {
    // As the front class does: the scan thread ends before the driver is destroyed.
    m_driver->disconnect();
    m_driver.reset();
    m_device.reset();
  }

  void wholeConfigurationIsRead() {
    const std::pair<const char *, const char *> keys[] = {
        {"laser_en", "1"},         {"motor_en", "1"},
        {"motor_rpm", "1260"},     {"fov_start", "10"},
        {"fov_end", "350"},        {"trans_sel", "3"},
        {"dhcp_en", "1"},          {"deviceNetmask", "255.255.0.0"},
        {"deviceGatewayIp", "127.0.0.254"}, {"laserScanFrequency", "25"},
        {"correction_angle", "123"}, {"correction_distance", "456"},
    };
    for (const auto &k : keys) m_device->setKey(k.first, k.second);
    startDevice();
    net_config read;
    QVERIFY(m_driver->getScanCfg(read, m_device->address()));
    const net_config cached = m_driver->cachedScanConfig();
    for (const net_config &c : {read, cached}) {
      QCOMPARE(c.laser_en, 1);
      QCOMPARE(c.motor_en, 1);
      QCOMPARE(c.motor_rpm, 1260);
      QCOMPARE(c.fov_start, 10);
      QCOMPARE(c.fov_end, 350);
      QCOMPARE(c.trans_sel, 3);
      QCOMPARE(c.dataRecvPort, int(m_dataPort));
      QCOMPARE(c.dhcp_en, 1);
      QCOMPARE(QString(c.dataRecvIp), QString("127.0.0.1"));
      QCOMPARE(QString(c.deviceIp), QString::fromStdString(m_device->address()));
      QCOMPARE(QString(c.deviceNetmask), QString("255.255.0.0"));
      QCOMPARE(QString(c.deviceGatewayIp), QString("127.0.0.254"));
      QCOMPARE(c.laserScanFrequency, 25);
      QCOMPARE(c.correction_angle, 123);
      QCOMPARE(c.correction_distance, 456);
    }
    const std::vector<std::string> expected = {
        "laser_en=(null)",  "motor_en=(null)",     "motor_rpm=(null)",      "fov_start=(null)",
        "fov_end=(null)",   "trans_sel=(null)",    "dataRecvPort=(null)",   "dhcp_en=(null)",
        "dataRecvIp=(null)", "deviceIp=(null)",    "deviceNetmask=(null)",  "deviceGatewayIp=(null)",
        "laserScanFrequency=(null)", "correction_angle=(null)", "correction_distance=(null)"};
    QCOMPARE(m_device->receivedLines(), expected);
  }

  // The last three keys have defaults; the others are needed, and without them nothing of the
  // read is kept.
  void keysTheDeviceDoesNotKnow_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("read");
    QTest::newRow("laserScanFrequency: 50") << "laserScanFrequency" << true;
    QTest::newRow("correction_angle: 20640") << "correction_angle" << true;
    QTest::newRow("correction_distance: 6144") << "correction_distance" << true;
    QTest::newRow("trans_sel") << "trans_sel" << false;
    QTest::newRow("dataRecvIp") << "dataRecvIp" << false;
  }
  void keysTheDeviceDoesNotKnow() {
    QFETCH(QString, key);
    QFETCH(bool, read);
    m_device->setKey("laserScanFrequency", "25");
    m_device->setKey("correction_angle", "1");
    m_device->setKey("correction_distance", "2");
    m_device->setKey("motor_rpm", "900");
    startDevice();
    m_device->removeKey(key.toStdString());
    net_config config;
    QCOMPARE(m_driver->getScanCfg(config, m_device->address()), read);
    const net_config cached = m_driver->cachedScanConfig();
    QCOMPARE(cached.motor_rpm, read ? 900 : 1200);  // 1200: as constructed
    if (key == "laserScanFrequency") QCOMPARE(cached.laserScanFrequency, 50);
    if (key == "correction_angle") QCOMPARE(cached.correction_angle, 20640);
    if (key == "correction_distance") QCOMPARE(cached.correction_distance, 6144);
  }

  // A data port outside 1..65535 names no port the data socket could listen on.
  void dataPortMustBeAPort_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("0") << "0";
    QTest::newRow("70000") << "70000";
    QTest::newRow("negative") << "-2368";
    QTest::newRow("no number") << "none";
  }
  void dataPortMustBeAPort() {
    QFETCH(QString, value);
    startDevice();
    m_device->setKey("dataRecvPort", value.toStdString());
    net_config config;
    QVERIFY(!m_driver->getScanCfg(config, m_device->address()));
    QCOMPARE(m_driver->connect(m_device->address().c_str(), 8000), -2);
    QVERIFY(!m_driver->isConnected());
  }

  void textFieldsAreTrimmedAndBounded() {
    startDevice();
    m_device->setKey("deviceNetmask", "  255.255.255.0  ");
    m_device->setKey("deviceGatewayIp", "127.0.0.1234567890123");
    net_config config;
    QVERIFY(m_driver->getScanCfg(config, m_device->address()));
    QCOMPARE(QString(config.deviceNetmask), QString("255.255.255.0"));
    QCOMPARE(QString(config.deviceGatewayIp), QString("127.0.0.1234567"));
    QCOMPARE(config.deviceGatewayIp[15], '\0');
  }

  void frequencyFollowsTheMotorSpeed_data() {
    QTest::addColumn<int>("step");  // 0 read, 1 +1 Hz, 2 -1 Hz, 3 +0.1 Hz, 4 -0.1 Hz
    QTest::addColumn<int>("rpm");
    QTest::addColumn<uint>("centiHz");
    QTest::newRow("read") << 0 << 1200 << 2039u;
    QTest::newRow("raise") << 1 << 1260 << 2140u;
    QTest::newRow("lower") << 2 << 1140 << 1939u;
    QTest::newRow("raise fine") << 3 << 1206 << 2050u;
    QTest::newRow("lower fine") << 4 << 1194 << 2029u;
  }
  void frequencyFollowsTheMotorSpeed() {
    QFETCH(int, step);
    QFETCH(int, rpm);
    QFETCH(uint, centiHz);
    m_device->setKey("motor_rpm", "1200");
    startDevice();
    scan_frequency frequency;
    int result = -1;
    switch (step) {
      case 0: result = m_driver->getScanFrequency(frequency, 2000); break;
      case 1: result = m_driver->raiseScanFrequency(frequency, 2000); break;
      case 2: result = m_driver->lowerScanFrequency(frequency, 2000); break;
      case 3: result = m_driver->raiseScanFrequencyFine(frequency, 2000); break;
      default: result = m_driver->lowerScanFrequencyFine(frequency, 2000); break;
    }
    QCOMPARE(result, 0);
    QCOMPARE(frequency.frequency, uint32_t(centiHz));
    QCOMPARE(m_device->key("motor_rpm"), std::to_string(rpm));
    std::vector<std::string> lines{"motor_rpm=(null)"};
    if (step != 0) {
      lines.push_back("motor_rpm=" + std::to_string(rpm));
      QCOMPARE(m_driver->cachedScanConfig().motor_rpm, rpm);
    }
    QCOMPARE(m_device->receivedLines(), lines);

    sample_rate_code rate;
    QCOMPARE(m_driver->getSamplingRate(rate, 2000), 0);
    QCOMPARE(rate.rate, uint8_t(3));
  }

  void unansweredWriteIsAFailure() {
    m_device->setKey("motor_rpm", "1200");
    startDevice();
    m_device->setWritesUnanswered(true);
    scan_frequency frequency;
    frequency.frequency = 77;
    QCOMPARE(m_driver->raiseScanFrequency(frequency, 2000), -2);
    QCOMPARE(frequency.frequency, 77u);
    QCOMPARE(m_driver->cachedScanConfig().motor_rpm, 1200);
    QVERIFY(!m_driver->startMeasure());
    m_device->setWritesUnanswered(false);
    QVERIFY(m_driver->startMeasure());
    QVERIFY(m_device->streaming());
  }

  void answerUnderAnotherNameFails() {
    startDevice();
    m_device->answerUnderName("motor_rpm", "fov_end");
    scan_frequency frequency;
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), -2);
    m_device->answerUnderName("motor_rpm", "");
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), 0);
  }

  void answerInPiecesIsReadToItsLineEnd() {
    m_device->setKey("motor_rpm", "1800");
    startDevice();
    m_device->setSplitAnswers(100);
    scan_frequency frequency;
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), 0);
    QCOMPARE(frequency.frequency, 3040u);
  }

  // Input that answers an earlier request is drained before the next one is sent.
  void staleInputIsDrainedFirst() {
    m_device->setKey("motor_rpm", "1200");
    m_device->setKey("fov_end", "270");
    startDevice();
    std::string answer;
    // An answer that came twice: the second copy is still queued at the next request.
    m_device->sendStrayLineAfterNextAnswer("motor_rpm=9999", 20);
    QVERIFY(exchange("cfg.motor_rpm", nullptr, answer));
    QVERIFY(QTest::qWaitFor([&] { return m_driver->waitingInput().find("9999\n") != std::string::npos; }, 10000));
    QVERIFY(exchange("cfg.motor_rpm", nullptr, answer));
    QCOMPARE(answer, std::string("1200"));
    // An answer that came after its request gave up must not answer the next request.
    m_device->setAnswerDelay(800);
    QVERIFY(!exchange("cfg.motor_rpm", nullptr, answer));
    m_device->setAnswerDelay(0);
    QVERIFY(QTest::qWaitFor([&] { return m_driver->waitingInput().find("1200\n") != std::string::npos; }, 10000));
    QVERIFY(exchange("cfg.fov_end", nullptr, answer));
    QCOMPARE(answer, std::string("270"));
  }

  // A lidar that restarted has closed the connection the driver kept open; the next operation
  // opens a new one instead of failing on the dead one.
  void connectionClosedByTheLidarIsOpenedAgain() {
    startDevice();
    scan_frequency frequency;
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), 0);  // leaves the connection open
    QCOMPARE(m_device->connectionsAccepted(), 1);
    m_device->hangUpFor(200);
    QVERIFY(QTest::qWaitFor([&] { return !m_device->present(); }, 2000));
    QVERIFY(QTest::qWaitFor([&] { return m_device->present(); }, 10000));
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), 0);
    QCOMPARE(m_device->connectionsAccepted(), 2);
    // Closed while an exchange is under way: that exchange fails, the next one reconnects.
    m_device->hangUpFor(0);
    m_driver->getScanFrequency(frequency, 2000);
    QVERIFY(QTest::qWaitFor([&] { return m_device->present(); }, 10000));
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), 0);
  }

  void pendingConfigurationWritesWhatDiffers() {
    m_device->setKey("motor_rpm", "600");
    m_device->setKey("fov_end", "360");
    startDevice();
    net_config config;
    QVERIFY(m_driver->getScanCfg(config, m_device->address()));
    net_config pending = config;
    pending.motor_rpm = 900;
    pending.fov_end = 300;
    std::strcpy(pending.dataRecvIp, "127.0.0.1");  // as it is: not written
    m_driver->setPendingScanCfg(pending);
    m_device->clearReceived();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    const auto lines = m_device->receivedLines();
    QVERIFY(std::find(lines.begin(), lines.end(), "motor_rpm=900") != lines.end());
    QVERIFY(std::find(lines.begin(), lines.end(), "fov_end=300") != lines.end());
    for (const auto &line : lines) QVERIFY2(line.find("=(null)") != std::string::npos || line == "motor_rpm=900" || line == "fov_end=300", line.c_str());
    QCOMPARE(m_driver->cachedScanConfig().motor_rpm, 900);
    QCOMPARE(m_device->key("fov_end"), std::string("300"));
    // While connected, a pending configuration is not taken.
    pending.motor_rpm = 1500;
    m_driver->setPendingScanCfg(pending);
    m_driver->disconnect();
    m_device->clearReceived();
    QCOMPARE(m_driver->connect(m_device->address().c_str(), m_dataPort), 0);
    QCOMPARE(m_device->key("motor_rpm"), std::string("900"));
  }

  void noLidarAtTheAddress() {
    const std::string address = nettest::silentLoopbackAddress(WQLidarDriver::kDefaultConfigPort);
    m_driver->setLidarAddress(address);
    scan_frequency frequency;
    QCOMPARE(m_driver->getScanFrequency(frequency, 2000), -2);
    net_config config;
    QVERIFY(!m_driver->getScanCfg(config, address));
    QCOMPARE(config.motor_rpm, 1200);  // the cached configuration comes back
    QCOMPARE(QString(m_driver->DescribeError(true)), QString("No server is listening at remote address."));
    QCOMPARE(m_driver->connect(address.c_str(), 8000), -2);
  }
};

QTEST_GUILESS_MAIN(TestNetworkConfig)
#include "test_network_config.moc"
