// Under a real X server: the program's exit codes, run as a separate process and answered the
// way a person would (keys sent to its windows with xdotool), and screenshots of the start
// dialog and the manual with their Chinese texts.
#include "orvix_login_dlg.h"
#include "orvix_settings.h"
#include "screenshot.h"
#include "test_environment.h"
#include "test_files.h"
#include "user_manual_dialog.h"
#include "x11_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

using x11input::pressKey;
using x11input::waitForWindow;
using x11input::xdotool;

namespace {

// Share of pixels in 'area' whose colour is far from white and from the panel's near-white:
// text and pictures.
double inkShare(const QImage &image, const QRect &area) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += qGray(image.pixel(x, y)) < 160;
  return double(ink) / (area.width() * area.height());
}

}  // namespace

class TestStartupScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  // The program in a working folder and settings folder of its own, without the start-up manual.
  struct Program {
    QTemporaryDir work;
    QTemporaryDir config;
    QProcess process;
  };

  static void prepare(Program &program) {
    const QString settingsDir = program.config.path() + QStringLiteral("/MARIVO/scanvale");
    QDir().mkpath(settingsDir);
    testfiles::write(settingsDir + QStringLiteral("/scanvale.ini"), "[Universal]\nshowUser=true\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), program.config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.process.setProcessEnvironment(environment);
    program.process.setWorkingDirectory(program.work.path());
    program.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }

  static void start(Program &program) {
    program.process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/scanvale"), QStringList());
    QVERIFY(program.process.waitForStarted());
  }

  static QByteArray infoLog(const Program &program) {
    return testfiles::read(program.work.path() + QStringLiteral("/orvix_log_info.txt"));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is installed");
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("WenQuanYi Micro Hei")),
             "the CJK font (fonts-wqy-microhei) is installed");
  }

  // Escape in the start dialog rejects it: the program ends normally with 0.
  void cancelledStartDialogExitsWithZero() {
    Program program;
    prepare(program);
    start(program);
    const QString dialog = waitForWindow(QStringLiteral("^KVLIDAR$"));
    QVERIFY2(!dialog.isEmpty(), "the start dialog appears");
    QVERIFY(pressKey(dialog, "Escape"));
    QVERIFY(program.process.waitForFinished(20000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    const QByteArray log = infoLog(program);
    QVERIFY(log.contains("程序启动"));
    QVERIFY(log.contains("程序退出"));
    QVERIFY(QFileInfo(program.work.path() + QStringLiteral("/dataset/laserData.db")).isFile());
  }

  // A file named "dataset" where the folder should be: the database cannot be created, the
  // program says so before the start dialog is shown and ends with 1.
  void databaseThatCannotBeCreatedExitsWithOne() {
    Program program;
    prepare(program);
    QVERIFY(testfiles::write(program.work.path() + QStringLiteral("/dataset"), "not a folder"));
    start(program);
    // Titled in the language the system's country selects.
    const QString box = waitForWindow(QStringLiteral("^(严重错误|Error)$"));
    QVERIFY2(!box.isEmpty(), "the critical box appears");
    QVERIFY(!xdotool({"search", "--onlyvisible", "--name", "^KVLIDAR$"}, nullptr, 5000));  // no start dialog
    QVERIFY(pressKey(box, "Return"));
    QVERIFY(program.process.waitForFinished(20000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 1);
    const QByteArray log = infoLog(program);
    QVERIFY(log.contains("连数据库失败，程序退出"));
  }

  void startDialogScreenshot_data() {
    QTest::addColumn<QString>("catalogue");  // empty: the Chinese source texts
    QTest::addColumn<QString>("name");
    QTest::newRow("Chinese") << "" << "start_dialog_cn";
    QTest::newRow("English") << ":/translations/orvix/Orvix_en.qm" << "start_dialog_en";
  }

  void startDialogScreenshot() {
    QFETCH(QString, catalogue);
    QFETCH(QString, name);
    QTranslator translator;
    if (!catalogue.isEmpty()) {
      QVERIFY(translator.load(catalogue));
      QCoreApplication::installTranslator(&translator);
    }
    const QString models = m_env.workDir() + QStringLiteral("/models.json");
    QVERIFY(testfiles::write(models, R"([{"lidarName": "RV7", "lidarType": 4, "baudrate": 230400},
                                         {"lidarName": "三模组测试", "lidarType": 4, "baudrate": 230400}])"));
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/lidarmode"), QStringLiteral("三模组测试"));
    OrvixLoginDlg dialog(nullptr, models);
    dialog.move(300, 200);
    // A typed device path, in the test's own folder: no one else's device or emulator is named.
    dialog.findChild<QComboBox *>(QStringLiteral("portcomboBox"))->setEditText(m_env.workDir() + QStringLiteral("/rv7"));
    const QImage image = screenshot::grabScreen(&dialog);
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, name).isEmpty());
    QCOMPARE(image.size(), QSize(381, 155));
    // The logo in the title row and the texts of the boxes and buttons below it are drawn.
    QVERIFY(inkShare(image, QRect(0, 0, 100, 40)) > 0.02);
    QVERIFY(inkShare(image, QRect(0, 45, 381, 105)) > 0.01);
  }

  void manualScreenshot() {
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/language"), QStringLiteral("zh_CN-简体中文"));
    UserManualDialog manual;
    manual.resize(900, 640);
    manual.move(100, 100);
    QVERIFY(manual.findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText().contains(
        QStringLiteral("使用手册")));
    const QImage image = screenshot::grabScreen(&manual);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("manual_cn")).isEmpty());
    QVERIFY(inkShare(image, QRect(0, 0, 900, 300)) > 0.01);
  }
};

QTEST_MAIN(TestStartupScreen)
#include "test_startup_screen.moc"
