// The front class end to end with the network lidars: CKvLidar -> PLX or WQ driver -> loopback
// TCP and UDP -> the PLX and WQ emulators, set up from the shipped model list as the start
// dialog sets it up.
#include "kv_lidar.h"
#include "lidar_model_json.h"
#include "network_lidar_setup.h"
#include "network_test_support.h"
#include "plx_emulator.h"
#include "test_environment.h"
#include "wq_emulator.h"

#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The shipped model of a lidar type, as "models/models.json" holds it.
LidarModel shippedModel(int lidarType) {
  const LidarModelFile file = readLidarModelFile(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/models/models.json"));
  for (const auto &entry : file.models) {
    const LidarModel model = lidarModelFromJson(entry.toObject());
    if (model.lidarType == lidarType) return model;
  }
  return LidarModel();
}

const ScanPoint *pointNear(const LaserScan &scan, double degrees) {
  const ScanPoint *best = nullptr;
  double gap = 1e9;
  for (const ScanPoint &point : scan.points) {
    const double d = std::fabs(double(point.angle) * 180.0 / kPi - degrees);
    if (d < gap) {
      gap = d;
      best = &point;
    }
  }
  return gap < 0.2 ? best : nullptr;
}

}  // namespace

class TestKvLidarNetwork : public QObject {
  Q_OBJECT

  std::unique_ptr<TestEnvironment> m_env;
  std::unique_ptr<netemu::Device> m_device;
  std::unique_ptr<CKvLidar> m_lidar;

  // Starts the emulator of the lidar type (3 PLX, 2 WQ) and sets the front class up for it.
  void startLidar(int lidarType, int modelCode) {
    if (lidarType == 3) m_device = std::make_unique<plxemu::Emulator>();
    else m_device = std::make_unique<wqemu::Emulator>();
    netemu::Device::Options options;
    options.dataHost = "127.0.0.1";
    options.dataPort = nettest::freeUdpPort();
    QVERIFY(m_device->start(options));
    LidarModel model = shippedModel(lidarType);
    QCOMPARE(model.lidarType, lidarType);
    model.code = modelCode;
    configureNetworkLidar(*m_lidar, model, m_device->address(), options.dataPort);
  }

 private slots:
  void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
  void init() { m_lidar = std::make_unique<CKvLidar>(); }
  void cleanup() {
    m_lidar.reset();
    m_device.reset();
  }

  // The identity check accepts an unlisted model code only when the model names it: the
  // shipped network models carry the codes their drivers report.
  void shippedModelsPassTheIdentityCheck_data() {
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("result");
    QTest::newRow("PLX_TOF as shipped") << 3 << shippedModel(3).code << 0;
    QTest::newRow("WR43 as shipped") << 2 << shippedModel(2).code << 0;
    QTest::newRow("a PLX model without a code") << 3 << -1 << -1;
    QTest::newRow("a WQ model with the code of its name") << 2 << 101 << -1;
  }
  void shippedModelsPassTheIdentityCheck() {
    QFETCH(int, lidarType);
    QFETCH(int, code);
    QFETCH(int, result);
    startLidar(lidarType, code);
    QCOMPARE(m_lidar->initialize(), result);
    if (result == 0) {
      QCOMPARE(m_lidar->deviceModel.load(), lidarType == 3 ? int(plxemu::Emulator::kModelCode) : 200);
      QCOMPARE(m_lidar->scanFrequency.load(), 10.0f);  // 600 rpm, less the 0.4 Hz offset
    }
  }

  void revolutionsBecomeLaserScans_data() {
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<int>("fovStart");
    QTest::addColumn<int>("fovEnd");
    QTest::newRow("PLX") << 3 << 0 << 360;
    QTest::newRow("WQ") << 2 << 0 << 360;
    QTest::newRow("WQ with a field of 270 degrees") << 2 << 45 << 315;
  }
  void revolutionsBecomeLaserScans() {
    QFETCH(int, lidarType);
    QFETCH(int, fovStart);
    QFETCH(int, fovEnd);
    startLidar(lidarType, shippedModel(lidarType).code);
    m_device->setKey("fov_start", std::to_string(fovStart));
    m_device->setKey("fov_end", std::to_string(fovEnd));
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    QCOMPARE(m_lidar->angularSpan.load(), float(fovEnd - fovStart));
    for (int i = 0; i < 3; ++i) {
      LaserScan scan;
      bool flag = false;
      QVERIFY(m_lidar->doProcessSimple(scan, flag));
      QCOMPARE(scan.pointCount, int32_t(scan.points.size()));
      // Every revolution's points, inside the field of view.
      QVERIFY2(scan.points.size() >= size_t(4 * (fovEnd - fovStart)), qPrintable(QString::number(scan.points.size())));
      for (const ScanPoint &point : scan.points) {
        const double degrees = double(point.angle) * 180.0 / kPi;
        QVERIFY(degrees >= fovStart - 0.01 && degrees <= fovEnd + 0.01);
      }
      // The scene: walls, the target panel ahead at 90 degrees, the open doorway.
      const double angles[] = {fovStart + 1.0, 60.0, 90.0, 180.0, 205.0, 270.0};
      for (double degrees : angles) {
        const ScanPoint *point = pointNear(scan, degrees);
        QVERIFY2(point, qPrintable(QString("no point near %1").arg(degrees)));
        const double expected = netemu::sceneRangeMm(double(point->angle) * 180.0 / kPi) / 1000.0;
        QVERIFY2(std::fabs(point->range - expected) < 0.002,
                 qPrintable(QString("%1 degrees: %2 m, not %3 m").arg(degrees).arg(point->range).arg(expected)));
      }
      QVERIFY(pointNear(scan, 90.0)->intensity > pointNear(scan, 60.0)->intensity);
      QCOMPARE(scan.scanFrequency, lidarType == 3 ? 10.0 : 0.0);  // only the PLX sends it
    }
    QVERIFY(m_lidar->turnOff());
  }

  void plxNetworkParametersThroughTheFrontClass() {
    startLidar(3, shippedModel(3).code);
    plx_info info;
    QCOMPARE(m_lidar->getPLXInfo(info), -2);  // no driver yet
    QCOMPARE(m_lidar->initialize(), 0);
    QCOMPARE(m_lidar->getPLXInfo(info), 0);
    QCOMPARE(int(info.model), int(plxemu::Emulator::kModelCode));
    QCOMPARE(info.port, uint16_t(2368));
    info.port = 4242;
    QCOMPARE(m_lidar->setPLXInfo(info), 0);
    auto *plx = static_cast<plxemu::Emulator *>(m_device.get());
    QCOMPARE(plx->parameters().lidarPort, uint16_t(4242));
    QCOMPARE(m_lidar->resetLidarConfig(), 0);
    QCOMPARE(plx->parameters().lidarPort, uint16_t(2368));
  }

  void plxOperationsNeedThePlxDriver() {
    startLidar(2, shippedModel(2).code);
    QCOMPARE(m_lidar->initialize(), 0);
    plx_info info;
    QCOMPARE(m_lidar->getPLXInfo(info), -2);
    QCOMPARE(m_lidar->setPLXInfo(info), -2);
    QCOMPARE(m_lidar->resetLidarConfig(), -2);
  }

  // The frequency adjustment steps the motor speed: 2 Hz up are two steps of 60 rpm.
  void scanFrequencyIsSteppedThroughTheMotorSpeed() {
    startLidar(2, shippedModel(2).code);
    QCOMPARE(m_lidar->initialize(), 0);
    m_lidar->scanFrequency = 12.0f;
    QVERIFY(m_lidar->checkScanFrequency());
    QCOMPARE(m_device->key("motor_rpm"), std::string("720"));
    QCOMPARE(m_lidar->scanFrequency.load(), 12.0f);
  }
};

QTEST_GUILESS_MAIN(TestKvLidarNetwork)
#include "test_kv_lidar_network.moc"
