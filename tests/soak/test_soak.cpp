// The short form of the device soak: outages of every emulated device, each recovering to scans,
// with no thread, descriptor or memory growth beyond the bounds. There are more of them in a row
// than a reconnection allows attempts before it gives up, so that a reconnection that took
// anything over from the one before would be seen giving up. scripts/soak.sh runs the full
// hundred cycles.
#include "reconnection.h"
#include "soak.h"
#include "test_environment.h"

#include <QTest>

class TestSoak : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(m_env.isValid()); }

  void outagesRecoverWithoutGrowth_data() {
    QTest::addColumn<QString>("device");
    for (const std::string &name : soakDeviceNames()) QTest::newRow(name.c_str()) << QString::fromStdString(name);
  }
  void outagesRecoverWithoutGrowth() {
    QFETCH(QString, device);
    std::unique_ptr<SoakDevice> soakDevice = makeSoakDevice(device.toStdString(), m_env.workDir().toStdString());
    QVERIFY(soakDevice);
    const SoakReport report = runSoak(*soakDevice, kvlidar::BackoffPolicy().reachedAttemptCap + 2);
    qInfo("%s", report.summary().c_str());
    QVERIFY2(report.passed(), report.summary().c_str());
  }

 private:
  TestEnvironment m_env;
};

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
