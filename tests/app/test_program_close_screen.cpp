// The real program in a process of its own under a real X server: once its main window closes,
// the program ends, also while a window it opened without a parent (the intensity chart, which
// does not block the main window as the modal ones do) is shown.
// The start dialog is answered with the keyboard and the windows are closed as a window manager
// closes them, so the program takes the path a person's session takes.
#include "rv7_emulator.h"
#include "screenshot.h"
#include "test_environment.h"
#include "test_files.h"
#include "x11_input.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace x11input;

class TestProgramCloseScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is installed");
  }

  void closingTheMainWindowEndsTheProgram_data() {
    QTest::addColumn<bool>("chartOpen");
    QTest::newRow("main window alone") << false;
    QTest::newRow("intensity chart open") << true;
  }
  void closingTheMainWindowEndsTheProgram() {
    QFETCH(bool, chartOpen);
    QTemporaryDir work, config;
    const QString link = work.path() + QStringLiteral("/rv7");
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = link.toStdString();
    QVERIFY(emulator.start(options));

    // The RV7 chosen last time, and no manual at start.
    const QString settingsDir = config.path() + QStringLiteral("/MARIVO/scanvale");
    QDir().mkpath(settingsDir);
    QVERIFY(testfiles::write(settingsDir + QStringLiteral("/scanvale.ini"),
                             "[Universal]\nshowUser=true\nlidarmode=RV7\n"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.setStandardOutputFile(QProcess::nullDevice());  // the point trace
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/scanvale"), QStringList());
    QVERIFY(program.waitForStarted());
    const qint64 pid = program.processId();
    const auto stop = qScopeGuard([&program] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
      }
    });

    // The start dialog: the port typed into its first box, then Tab to OK and press it.
    const QString dialog = waitForWindow(QStringLiteral("^KVLIDAR$"), pid);
    QVERIFY2(!dialog.isEmpty(), "the start dialog appears");
    QVERIFY(xdotool({"windowfocus", "--sync", dialog, "key", "ctrl+a", "type", link}));
    QVERIFY(xdotool({"windowfocus", "--sync", dialog, "key", "Tab", "Tab", "Tab", "space"}));
    // The title names the model once the device has been identified, which happens while the
    // start dialog still blocks the window: it counts only once the dialog is gone.
    const QString window = waitForWindow(QStringLiteral("RV7"), pid);
    if (window.isEmpty())
      screenshot::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("program_close_failure"));
    QVERIFY2(!window.isEmpty(), "the main window shows the identified device");
    QVERIFY(QTest::qWaitFor(
        [] { return !xdotool({"search", "--onlyvisible", "--name", "^KVLIDAR$"}, nullptr, 5000); }, 20000));
    const int windows = visibleWindows(pid);
    QVERIFY(windows >= 1);

    if (chartOpen) {
      // Data > Intensity histogram: the first menu title clicked, then the keyboard to the third
      // menu and up to its last entry (from the first entry or from none, Up lands there).
      QVERIFY(xdotool({"windowfocus", "--sync", window, "mousemove", "--window", window, "20", "10", "click", "1"}));
      // The menu is a window of its own: open before the keys go to it.
      QVERIFY(QTest::qWaitFor([pid, windows] { return visibleWindows(pid) == windows + 1; }, 10000));
      QVERIFY(xdotool({"key", "Right", "Right", "Up", "Return"}));
      // The chart shown in the menu's place (the count alone does not tell them apart), titled in
      // the program's language.
      const auto chartShown = [pid] {
        return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                        "^(光强图|Intensity chart)$"},
                       nullptr, 5000);
      };
      QVERIFY(QTest::qWaitFor([&] { return visibleWindows(pid) == windows + 1 && chartShown(); }, 10000));
    }

    // Without a window manager the first request right after start-up is now and then not taken;
    // a person would click again. What counts is that the program ends once its window is gone.
    const auto mainWindowShown = [pid] {
      return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "RV7"}, nullptr, 5000);
    };
    for (int request = 0; request < 5 && program.state() != QProcess::NotRunning && mainWindowShown(); ++request) {
      QVERIFY(requestClose(window));
      (void)QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning || !mainWindowShown(); }, 2000);
    }
    QVERIFY2(program.waitForFinished(20000), "the program ended");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(testfiles::read(work.path() + QStringLiteral("/orvix_log_info.txt")).contains("程序退出"));
  }
};

QTEST_MAIN(TestProgramCloseScreen)
#include "test_program_close_screen.moc"
