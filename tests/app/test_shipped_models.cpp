// Every model of the shipped model list connects to its emulator started with the command line
// that the emulator's --help gives for it, set up through the start dialog's path: the front
// class initializes, starts and delivers scans, a generic serial model at the frequency its
// device turns at.
#include "kv_lidar.h"
#include "lidar_model_json.h"
#include "network_test_support.h"
#include "orvix_login_dlg.h"
#include "orvix_settings.h"
#include "test_environment.h"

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

}  // namespace

class TestShippedModels : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<QProcess> m_emulator;

 private slots:
  void cleanup() {
    if (m_emulator) {
      m_emulator->terminate();
      if (!m_emulator->waitForFinished(5000)) m_emulator->kill();
      m_emulator->waitForFinished(5000);
      m_emulator.reset();
    }
  }

  void everyShippedModelConnectsToItsEmulator_data() {
    QTest::addColumn<QJsonObject>("entry");
    const LidarModelFile file = readLidarModelFile(OrvixGlobal::modelsFilePath());
    QVERIFY(file.models.size() >= 5);
    for (const auto &entry : file.models)
      QTest::newRow(qPrintable(entry.toObject().value(QStringLiteral("lidarName")).toString())) << entry.toObject();
  }
  void everyShippedModelConnectsToItsEmulator() {
    QFETCH(QJsonObject, entry);
    LidarModel model = lidarModelFromJson(entry);
    const QString program = programFor(model);
    QStringList arguments = documentedArguments(program, model.lidarName);
    QVERIFY2(!arguments.isEmpty(), qPrintable(program + " --help gives no command line for " + model.lidarName));

    // Where the test's emulator lives instead of the documented place, which a person's
    // emulator may hold: a link in the test's folder, a loopback address nothing listens on.
    QString portText;
    const bool network = model.lidarType == 2 || model.lidarType == 3;
    if (network) {
      portText = QString::fromStdString(nettest::silentLoopbackAddress(model.lidarType == 3 ? 8080 : 9000));
      QVERIFY(replaceValue(arguments, QStringLiteral("--address"), portText));
    } else {
      portText = m_env.workDir() + QStringLiteral("/tty-") + model.lidarName;
      QVERIFY(replaceValue(arguments, QStringLiteral("--link"), portText));
    }
    m_emulator = std::make_unique<QProcess>();
    m_emulator->start(program, arguments);
    QVERIFY2(m_emulator->waitForReadyRead(10000), qPrintable(arguments.join(' ') + "\n" + m_emulator->readAllStandardError()));
    QVERIFY(m_emulator->readLine().contains(" on "));  // its start line: it serves

    // The PLX's scan data come to the model's host address: the help has a model added with
    // this computer's loopback address for it.
    if (model.lidarType == 3) model.hostname = QStringLiteral("127.0.0.1:8080");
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
};

QTEST_GUILESS_MAIN(TestShippedModels)
#include "test_shipped_models.moc"
