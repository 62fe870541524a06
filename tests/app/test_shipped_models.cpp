// Every model of the shipped model list connects to its emulator started with the command line
// that the emulator's --help gives for it, set up through the start dialog's path: the front
// class initializes, starts and delivers scans, a generic serial model at the frequency its
// device turns at.
#include "generic_serial_emulator.h"
#include "kv_lidar.h"
#include "lidar_model_json.h"
#include "network_test_support.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_series.h"
#include "test_environment.h"
#include "utility.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The emulator program of a model, by its lidar type.
QString programFor(const LidarModel &model) {
  switch (model.lidarType) {
    case 2: return QStringLiteral(SCANVALE_WQ_EMULATOR);
    case 3: return QStringLiteral(SCANVALE_PLX_EMULATOR);
    case 4: return QStringLiteral(SCANVALE_RV7_EMULATOR);
    default:
      return model.singlePoint ? QStringLiteral(SCANVALE_SINGLE_POINT_EMULATOR)
                               : QStringLiteral(SCANVALE_GENERIC_SERIAL_EMULATOR);
  }
}

// The arguments --help gives for the model: its line "  NAME   program arguments" and the lines
// that go on with more options. Empty when the help names no such model.
QStringList documentedArguments(const QString &program, const QString &modelName) {
  QProcess help;
  help.start(program, {QStringLiteral("--help")});
  if (!help.waitForFinished(10000)) return {};
  const QStringList lines = QString::fromUtf8(help.readAllStandardOutput()).split(QLatin1Char('\n'));
  const QString programName = program.section(QLatin1Char('/'), -1);
  const QRegularExpression first(QStringLiteral("^  %1\\s+%2 (.*)$")
                                     .arg(QRegularExpression::escape(modelName), QRegularExpression::escape(programName)));
  const QRegularExpression more(QStringLiteral("^\\s+(--.*)$"));
  QStringList arguments;
  for (int i = 0; i < lines.size(); ++i) {
    const QRegularExpressionMatch m = first.match(lines[i]);
    if (!m.hasMatch()) continue;
    QString text = m.captured(1);
    for (int j = i + 1; j < lines.size() && more.match(lines[j]).hasMatch(); ++j) text += QLatin1Char(' ') + lines[j];
    arguments = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    break;
  }
  return arguments;
}

// 'arguments' with the value of 'option' replaced; false when the option is not among them.
bool replaceValue(QStringList &arguments, const QString &option, const QString &value) {
  const int at = arguments.indexOf(option);
  if (at < 0 || at + 1 >= arguments.size()) return false;
  arguments[at + 1] = value;
  return true;
}

// Every fault word a device's debug block can raise as a toast.
QStringList faultWords() {
  LaserDebug all;
  all.bytes[13] = 13;  // a filled protocol-1 block: versions 1.8 of hardware 3, every flag raised
  all.bytes[16] = 0x7F;
  all.bytes[17] = 0x31;
  all.bytes[18] = 8;
  return Utility::LaserDebugInfoToExceptionQString(all, 1);
}

// The toasts a window has shown or queued, by their text.
QStringList toastTexts(const OrvixMainWindow &window) {
  QStringList texts;
  for (const auto &record : window.notifications()->queuedRecords()) texts << record.body;
  for (const Notify *shown : window.notifications()->shownNotifies()) texts << shown->body();
  return texts;
}

}  // namespace

class TestShippedModels : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<QProcess> m_emulator;
  QString m_dataHost;  // where a PLX emulator sends its scan data

  // The model's emulator started with the command line its --help gives, and more arguments;
  // 'portText' is where the start dialog reaches it.
  void startDocumentedEmulator(const LidarModel &model, const QStringList &more, QString &portText) {
    const QString program = programFor(model);
    QStringList arguments = documentedArguments(program, model.lidarName);
    QVERIFY2(!arguments.isEmpty(), qPrintable(program + " --help gives no command line for " + model.lidarName));
    arguments << more;

    // Where the test's emulator lives instead of the documented place, which a person's
    // emulator may hold: a link in the test's folder, a loopback address nothing listens on.
    const bool network = model.lidarType == 2 || model.lidarType == 3;
    if (network) {
      portText = QString::fromStdString(nettest::freeLoopbackAddress(model.lidarType == 3 ? 8080 : 9000));
      QVERIFY(replaceValue(arguments, QStringLiteral("--address"), portText));
      // The scan data go to 127.0.0.1 by default, where the program listens for them (the PLX's
      // model names that host, as the help has the user add it; the WR43 asks the device). The
      // run takes an address of its own for them, so that another run's program holds no port
      // this one needs.
      m_dataHost = QString::fromStdString(nettest::freeLoopbackAddress(8080, portText.toStdString()));
      arguments << QStringLiteral("--host") << m_dataHost;
    } else {
      portText = m_env.workDir() + QStringLiteral("/tty-") + model.lidarName;
      QVERIFY(replaceValue(arguments, QStringLiteral("--link"), portText));
    }
    m_emulator = std::make_unique<QProcess>();
    m_emulator->start(program, arguments);
    QVERIFY2(m_emulator->waitForReadyRead(10000), qPrintable(arguments.join(' ') + "\n" + m_emulator->readAllStandardError()));
    QVERIFY(m_emulator->readLine().contains(" on "));  // its start line: it serves
  }

  static void addShippedModelRows() {
    QTest::addColumn<QJsonObject>("entry");
    const LidarModelFile file = readLidarModelFile(OrvixGlobal::modelsFilePath());
    QVERIFY(file.models.size() >= 5);
    for (const auto &entry : file.models)
      QTest::newRow(qPrintable(entry.toObject().value(QStringLiteral("lidarName")).toString())) << entry.toObject();
  }

 private slots:
  void cleanup() {
    if (m_emulator) {
      m_emulator->terminate();
      if (!m_emulator->waitForFinished(5000)) m_emulator->kill();
      m_emulator->waitForFinished(5000);
      m_emulator.reset();
    }
  }

  void everyShippedModelConnectsToItsEmulator_data() { addShippedModelRows(); }
  void everyShippedModelConnectsToItsEmulator() {
    QFETCH(QJsonObject, entry);
    LidarModel model = lidarModelFromJson(entry);
    QString portText;
    startDocumentedEmulator(model, {}, portText);
    if (QTest::currentTestFailed()) return;

    // The PLX's model is the one the help has the user add, with the host the emulator sends to.
    if (model.lidarType == 3) model.hostname = m_dataHost + QStringLiteral(":8080");
    CKvLidar lidar;
    configureLidar(lidar, model, portText);
    QCOMPARE(lidar.initialize(), 0);
    QVERIFY(lidar.turnOn());
    LaserScan scan;
    bool flag = false;
    int scans = 0;
    for (int i = 0; i < 20 && scans < 3; ++i) {
      if (!lidar.doProcessSimple(scan, flag) || scan.points.size() < 2) continue;
      ++scans;
      // The generic serial devices turn at 10 Hz: the window shows that twice ("%1(%2)Hz").
      if (model.lidarType == 0 || model.lidarType == 1) {
        QVERIFY2(std::fabs(scan.scanFrequency - 10.0) < 0.051, qPrintable(QString::number(scan.scanFrequency)));
        const double fromTiming = 1.0 / scan.config.scanTime;
        QVERIFY2(std::fabs(fromTiming - 10.0) < 0.2, qPrintable(QString::number(fromTiming)));
      }
    }
    QCOMPARE(scans, 3);
    QVERIFY(lidar.turnOff());
    lidar.disconnecting();
  }

  // The window's scan pass over what each model's documented emulator sends: a healthy device's
  // debug block raises no fault toast, and a generic serial model draws the emulator's room
  // where it stands, every wall point within a few millimetres of the scene at its drawn angle
  // (the triangulation model's samples only after its angle correction). An emulator told to
  // raise a fault flag raises that toast once (regression: one toast came with every scan).
  void windowShowsTheRoomWithoutFaults_data() {
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("fault");
    const LidarModelFile file = readLidarModelFile(OrvixGlobal::modelsFilePath());
    QVERIFY(file.models.size() >= 5);
    for (const auto &entry : file.models) {
      const QJsonObject object = entry.toObject();
      const QString name = object.value(QStringLiteral("lidarName")).toString();
      QTest::newRow(qPrintable(name)) << object << QStringList() << QString();
      if (name == QLatin1String("KX31"))
        QTest::newRow("KX31 with its LD voltage flag raised")
            << object << QStringList({QStringLiteral("--health-flags"), QStringLiteral("0x10")}) << QStringLiteral("LD电压异常");
    }
  }
  void windowShowsTheRoomWithoutFaults() {
    QFETCH(QJsonObject, entry);
    QFETCH(QStringList, more);
    QFETCH(QString, fault);
    LidarModel model = lidarModelFromJson(entry);
    QString portText;
    startDocumentedEmulator(model, more, portText);
    if (QTest::currentTestFailed()) return;
    if (model.lidarType == 3) model.hostname = m_dataHost + QStringLiteral(":8080");

    OrvixMainWindow window;
    CKvLidar &lidar = window.lidarRef();
    configureLidar(lidar, model, portText);
    QCOMPARE(lidar.initialize(), 0);
    QVERIFY(lidar.turnOn());
    const bool genericSerial = model.lidarType == 0 || model.lidarType == 1;
    const QVector<QPointF> &drawn = window.plotWindow(0)->plot->scanData()->samples();
    LaserScan scan;
    bool flag = false;
    int scans = 0;
    QStringList misplaced;  // wall points drawn away from the scene
    // Enough revolutions for a whole debug block each, more than once.
    for (int i = 0; i < 30 && scans < 5; ++i) {
      if (!lidar.doProcessSimple(scan, flag) || scan.points.size() < 2) continue;
      ++scans;
      window.handleLaserScanData(scan, true);
      if (!genericSerial) continue;
      int walls = 0;
      for (const QPointF &point : drawn) {
        const double degrees = point.x() * 180.0 / M_PI;
        double distanceMm;
        int intensity;
        gsemu::Emulator::sceneAt(degrees, distanceMm, intensity);
        // The target panel's edges are steps of a metre and more; a point drawn within a sample
        // of them may stand on either side.
        if (std::fabs(degrees - 170) < 1 || std::fabs(degrees - 190) < 1 || point.y() <= 10) continue;
        ++walls;
        if (std::fabs(point.y() - distanceMm) > 5)
          misplaced << QString("%1 deg: %2 mm drawn, the scene has %3 mm").arg(degrees).arg(point.y()).arg(distanceMm);
      }
      QVERIFY2(walls > int(drawn.size()) * 9 / 10, qPrintable(QString::number(walls)));
      // Through the turn, across its wrap too, every angle lies one sample ahead of the one
      // before it (a nearer target turns a triangulation sample less, so its edges may fold).
      const double sampleRad = 2 * M_PI / drawn.size();
      for (int k = 0; k < drawn.size(); ++k) {
        const QPointF &before = drawn[(k + drawn.size() - 1) % drawn.size()];
        const double degrees = drawn[k].x() * 180.0 / M_PI;
        if (std::fabs(degrees - 170) < 2 || std::fabs(degrees - 190) < 2) continue;
        const double step = std::remainder(drawn[k].x() - before.x(), 2 * M_PI);
        if (step <= sampleRad * 0.5 || step >= sampleRad * 1.5)
          misplaced << QString("%1 deg follows %2 deg").arg(degrees, 0, 'f', 4).arg(before.x() * 180.0 / M_PI, 0, 'f', 4);
      }
    }
    QCOMPARE(scans, 5);
    QVERIFY(lidar.turnOff());
    lidar.disconnecting();

    QStringList faults;
    for (const QString &text : toastTexts(window))
      if (faultWords().contains(text)) faults << text;
    if (fault.isEmpty())
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char(' '))));
    else
      QVERIFY2(faults == QStringList{fault}, qPrintable(faults.join(QLatin1Char(' '))));
    QVERIFY2(misplaced.isEmpty(), qPrintable(QString("%1 points, the first %2").arg(misplaced.size()).arg(misplaced.value(0))));
  }
};

QTEST_MAIN(TestShippedModels)
#include "test_shipped_models.moc"
