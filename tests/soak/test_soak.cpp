// The short form of the device soak: a few outages of every emulated device, each recovering to
// scans, with no thread, descriptor or memory growth beyond the bounds. scripts/soak.sh runs the
// full hundred cycles.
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
    const SoakReport report = runSoak(*soakDevice, 4);
    qInfo("%s", report.summary().c_str());
    QVERIFY2(report.passed(), report.summary().c_str());
  }

 private:
  TestEnvironment m_env;
};

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
