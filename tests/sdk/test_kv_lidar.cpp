// The front class without a device: what it does before and without a driver.
#include "kv_lidar.h"
#include "test_environment.h"

#include <QTest>

class TestKvLidar : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(m_env.isValid()); }

  // A network lidar where nothing answers: the connection is refused at once, and said so.
  void networkLidarThatIsNotThereFailsToConnect() {
    CKvLidar lidar;
    QCOMPARE(lidar.DescribeError(), std::string());
    lidar.lidarType = 2;  // the WQ network series
    lidar.isNetwork = 1;
    lidar.port = "127.0.0.254";  // loopback: nothing listens on its configuration port
    lidar.baudrate = 2368;
    QCOMPARE(lidar.initialize(), -2);
    QCOMPARE(lidar.DescribeError(), std::string("No server is listening at remote address."));
    QVERIFY(!lidar.checkHardware());
  }

  // A generic serial lidar gets its driver, and a port that is not there says why.
  void missingSerialPortIsDescribed() {
    CKvLidar lidar;
    lidar.lidarType = 1;
    lidar.port = (m_env.workDir() + "/ttyUSB7").toStdString();
    QCOMPARE(lidar.initialize(), -2);
    QCOMPARE(lidar.DescribeError(), std::string("Device is not found"));
  }

  // Driver-class checks: without an RV7 driver nothing is sent and out-values stay as they were.
  void rv7CommandsNeedAnRv7Driver() {
    CKvLidar lidar;
    uint8_t bits = 0x5A;
    QVERIFY(!lidar.getRV7ModeEx(bits));
    QCOMPARE(bits, uint8_t(0x5A));
    QVERIFY(!lidar.setRV7Mode(1, 1));
    QVERIFY(!lidar.setRV7ModeEx(7));
    QVERIFY(!lidar.saveCurrenBiasCmd(1.25));
    double bias = 3.5;
    lidar.getRV7Bias(bias);
    QCOMPARE(bias, 3.5);
    double d0 = 1, d1 = 2, tilt = 3;
    QVERIFY(!lidar.getRV7AngleParms(d0, d1, tilt));
    QCOMPARE(d0 + d1 + tilt, 6.0);
    plx_info info;
    QCOMPARE(lidar.getPLXInfo(info), -2);
    QCOMPARE(lidar.resetLidarConfig(), -2);
  }

  // Before turnOn there is nothing to fetch; a zero or negative target frequency must not turn
  // the pause into a division by zero.
  void doProcessSimpleBeforeTurnOn_data() {
    QTest::addColumn<float>("frequencyHz");
    QTest::newRow("10 Hz") << 10.0f;
    QTest::newRow("0 Hz") << 0.0f;
    QTest::newRow("negative") << -5.0f;
  }
  void doProcessSimpleBeforeTurnOn() {
    QFETCH(float, frequencyHz);
    CKvLidar lidar;
    lidar.scanFrequency = frequencyHz;
    LaserScan scan;
    bool flag = false;
    QVERIFY(!lidar.doProcessSimple(scan, flag));
    QVERIFY(flag);
    QVERIFY(lidar.turnOff());
    QVERIFY(!lidar.scanning);
  }

  void saveZeroAngleWithoutDriver() {
    CKvLidar lidar;
    QString message = "old";
    QVERIFY(!lidar.saveZeroAngle(10.0, message));
    QCOMPARE(message, QStringLiteral("空指针!!!"));
  }

 private:
  TestEnvironment m_env;
};

QTEST_GUILESS_MAIN(TestKvLidar)
#include "test_kv_lidar.moc"
