/*
 * Checks the settings singleton and the path helpers of OrvixGlobal against real files and
 * folders. The slots share the one settings object and its ini file, and Qt Test runs them in the
 * order they are declared, so a value written by one is still there for the next. The defaults are
 * therefore read before a later slot writes the same keys. Written values are checked through the
 * shared object and, after sync(), through the ini text or a second QSettings on the same path.
 */
#include "orvix_settings.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <thread>
#include <vector>

class TestSettings : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void pathFollowsTheExecutableName() {
    OrvixSettings *settings = OrvixSettings::instance();
    QCOMPARE(OrvixSettings::instance(), settings);
    QCOMPARE(settings->parent(), QCoreApplication::instance());
    const QString app = QCoreApplication::applicationName();
    QCOMPARE(app, QStringLiteral("test_settings"));
    // The application name serves twice, as folder and as file name:
    // MARIVO/test_settings/test_settings.ini below the config home.
    QCOMPARE(settings->fileName(), QStringLiteral("%1/MARIVO/%2/%2.ini").arg(m_env.configHome(), app));
    QCOMPARE(OrvixGlobal::configDirectory(), QStringLiteral("%1/MARIVO/%2").arg(m_env.configHome(), app));
    QVERIFY(QFileInfo(OrvixGlobal::configDirectory()).isDir());
  }

  void firstStartDefaults() {
    OrvixSettings *s = OrvixSettings::instance();
    QCOMPARE(s->value("Universal/language").toString(), QString());
    QCOMPARE(s->value("Universal/lidarmode").toString(), QString());
    QCOMPARE(s->value("Universal/port").toString(), QString());
    QCOMPARE(s->value("Universal/appStyle", "Fusion").toString(), QStringLiteral("Fusion"));
    QCOMPARE(s->value("Universal/appStylesheet").toString(), QString());
    for (const char *key : {"Universal/appPlayRecord", "Universal/appZeroOffsetAngle", "Universal/appMeanStdev",
                            "Universal/showUser"})
      QVERIFY2(!s->value(key, false).toBool(), key);
    QVERIFY(!s->enableAutoCheckForUpdate());
    QVERIFY(!s->enableDebugON());
    QCOMPARE(s->realData(), 0.0);
    QCOMPARE(s->deviation(), 0.0);
    QCOMPARE(s->deviceSampleRate(QStringLiteral("2023051200001234")), 0);
  }

  void typedAccessorsWriteTheirKeys() {
    OrvixSettings *s = OrvixSettings::instance();
    s->setEnableAutoCheckForUpdate(true);
    s->setEnableDebugON(true);
    s->setRealData(1500.5);
    s->setDeviation(4.0);
    QVERIFY(s->value("Universal/enableAutoCheckForUpdate").toBool());
    QVERIFY(s->value("Universal/enableDebugON").toBool());
    QCOMPARE(s->value("Universal/RealData").toDouble(), 1500.5);
    QCOMPARE(s->value("Universal/Deviation").toDouble(), 4.0);
    s->setRealData(0);  // switching the accuracy test off stores 0
    QCOMPARE(s->realData(), 0.0);
    // QSettings writes its file lazily; without sync() the text read below could still miss the
    // new keys.
    s->sync();
    const QString text = [&] {
      QFile f(s->fileName());
      f.open(QIODevice::ReadOnly);
      return QString::fromUtf8(f.readAll());
    }();
    QVERIFY(text.contains("[Universal]"));
    QVERIFY(text.contains("enableDebugON=true"));
  }

  void deviceSampleRateFromWorkerThreads() {
    OrvixSettings *s = OrvixSettings::instance();
    // GUI-thread writes interleave with worker writes of the per-device keys.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([s, t] {
        // Each thread has a key of its own, 14 fixed digits and the thread number padded to two: t
        // = 3 writes 1000000000000003. Its last pass has i = 24, so 1000 * 3 + 24 = 3024 must
        // remain.
        for (int i = 0; i < 25; ++i)
          s->setDeviceSampleRate(QStringLiteral("10000000000000%1").arg(t, 2, 10, QLatin1Char('0')), 1000 * t + i);
      });
    for (int i = 0; i < 50; ++i) s->setValue("Universal/port", QStringLiteral("ttyUSB%1").arg(i));
    // Joined before the checks, so that the last write of each worker has happened and no joinable
    // thread is destroyed, which would end the program.
    for (auto &w : workers) w.join();
    for (int t = 0; t < 4; ++t) {
      const QString key = QStringLiteral("10000000000000%1").arg(t, 2, 10, QLatin1Char('0'));
      QCOMPARE(s->deviceSampleRate(key), 1000 * t + 24);
      QCOMPARE(s->value(key).toInt(), 1000 * t + 24);  // visible to the GUI thread's object at once
    }
    QCOMPARE(s->value("Universal/port").toString(), QStringLiteral("ttyUSB49"));
    s->sync();
    QSettings reread(s->fileName(), QSettings::IniFormat);
    QCOMPARE(reread.value("1000000000000003").toInt(), 3024);
  }

  void makePathCreatesEveryMissingFolder() {
    const QString deep = QDir::current().filePath("a/b/c/d");
    QCOMPARE(OrvixGlobal::makePath(deep), deep);
    QVERIFY(QFileInfo(deep).isDir());
    QCOMPARE(OrvixGlobal::makePath(deep), deep);  // existing: unchanged
    // A relative name is created in the current folder and handed back as given, not made
    // absolute.
    QCOMPARE(OrvixGlobal::makePath("plain"), QStringLiteral("plain"));
    QVERIFY(QFileInfo("plain").isDir());
  }

  void modelsFilePathIsBesideTheProgram() {
    QCOMPARE(OrvixGlobal::modelsFilePath(), QCoreApplication::applicationDirPath() + "/models/models.json");
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
