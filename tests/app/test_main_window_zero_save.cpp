// The zero-angle save end to end through the save task on the pool: the window against the RV7
// emulator and the generic serial emulator on pseudo-terminals. The acquisition stops, the busy box shows the offset, the task
// initialises the device, tries the write and deletes the driver, and the result comes back to
// the GUI thread as a message; the offset is cleared and the device left disconnected.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "generic_serial_emulator.h"
#include "modal_answerer.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_emulator.h"
#include "round_progress_bar.h"
#include "rv7_lidar_setup.h"
#include "scan_series.h"
#include "test_environment.h"
#include "thread_handover.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kDeviceWaitMs = 30000;
}  // namespace

class TestMainWindowZeroSave : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
  std::unique_ptr<gsemu::Emulator> m_generic;
  std::unique_ptr<OrvixMainWindow> m_window;
  std::unique_ptr<ModalAnswerer> m_answerer;
  QString m_busyText;

  // Connects, waits until the first module's view shows a scan and turns the view by two
  // quarter-degree presses.
  bool connectAndTurn() {
    OrvixMainWindow &window = *m_window;
    configureRv7Lidar(window.lidarRef(), m_emulator->linkPath());
    window.on_actionConnect_triggered(true);
    if (!QTest::qWaitFor([&] { return window.plotWindow(0)->plot->scanData()->samples().size() == 160; },
                         kDeviceWaitMs))
      return false;
    window.on_actionrotate_right_triggered();
    window.on_actionrotate_right_triggered();
    return window.zeroOffsetDeg() == 0.5;
  }

  // Accepts the result box; notes the text of the saving busy box, which only the window closes.
  // With a typed angle, types it into the angle dialog of the tenth press.
  void armAnswerer(double typedDeg = qQNaN()) {
    m_answerer->arm([this, typedDeg](QWidget *modal) {
      if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
        if (qIsNaN(typedDeg) || dialog->windowTitle() != QStringLiteral("零位校准角度"))
          return ModalAnswerer::reject(modal);
        dialog->setDoubleValue(typedDeg);
        dialog->accept();
      } else if (qobject_cast<QMessageBox *>(modal)) {
        ModalAnswerer::accept(modal);
      } else if (qobject_cast<OrvixScanDialog *>(modal)) {
        for (QLabel *label : modal->findChildren<QLabel *>())
          if (!label->text().isEmpty()) m_busyText = label->text();
      }
    });
  }

  QString resultText() {
    for (const QString &text : m_answerer->answeredTexts())
      if (text.contains(QLatin1Char('\n'))) return text.section(QLatin1Char('\n'), 1);
    return QString();
  }

  // The driver is gone: an RV7 request has nobody to go to.
  bool driverDeleted() {
    uint8_t modes = 0;
    return !m_window->lidarRef().getRV7ModeEx(modes);
  }

  // --- a time-of-flight lidar of the generic serial protocol (model code 15, quarter degrees) ---

  // Starts the generic serial emulator with its zero at 'deviceZero' quarter degrees, connects
  // to it and waits for its first scan in the first module's view (500 samples a revolution).
  bool connectGeneric(int32_t deviceZero) {
    m_generic = std::make_unique<gsemu::Emulator>();
    gsemu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyGeneric").toStdString();
    options.zeroOffset = deviceZero;
    options.sampleSize = 4;  // the model's 8 intensity bits
    options.intensityBits = 8;
    if (!m_generic->start(options)) return false;
    OrvixMainWindow &window = *m_window;
    configureTofLidar(window.lidarRef(), options.linkPath, 230400, false);
    window.on_actionConnect_triggered(true);
    // The view holds a placeholder before the first scan; a scan is one revolution's samples.
    const int perRevolution = m_generic->samplesPerRevolution();
    return QTest::qWaitFor(
        [&] { return int(window.plotWindow(0)->plot->scanData()->samples().size()) == perRevolution; },
        kDeviceWaitMs);
  }

  // Presses a rotate action 'presses' times (negative: rotate left); the tenth press opens the
  // angle dialog.
  void turn(int presses) {
    for (int i = 0; i < std::abs(presses); ++i) {
      if (presses > 0)
        m_window->on_actionrotate_right_triggered();
      else
        m_window->on_actionrotate_left_triggered();
    }
  }

  // After the save task: no driver is left connected, so a frequency query goes nowhere.
  bool genericDisconnected() {
    scan_frequency frequency;
    m_generic->clearReceived();
    const bool answered = m_window->lidarRef().getCurrentScanFrequency(frequency);
    return !answered && m_generic->commandCount(0x0D) == 0;
  }

  // What every save that reached the task leaves: the busy box gone, the offset cleared, the
  // task over, the run state stopped and the device disconnected.
  void verifyTaskAftermath() {
    OrvixMainWindow &window = *m_window;
    QVERIFY(!window.savingDialog()->isVisible());
    QCOMPARE(window.zeroOffsetDeg(), 0.0);
    QCOMPARE(window.currentRunState(), int32_t(OrvixMainWindow::Stopped));
    QVERIFY(!window.isTaskRunning());
    QVERIFY(genericDisconnected());
  }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    m_emulator = std::make_unique<rv7emu::Emulator>();
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(m_emulator->start(options));
    m_window = std::make_unique<OrvixMainWindow>();
    m_busyText.clear();
    m_answerer = std::make_unique<ModalAnswerer>();
  }
  void cleanup() {
    m_answerer.reset();
    m_window.reset();
    m_emulator.reset();
    m_generic.reset();
  }

  // The RV7's model has no adjustable zero: the device is initialised, the front class refuses
  // before any text-mode command, and the window says so.
  void rv7AnswersNotSupported() {
    QVERIFY(connectAndTurn());
    OrvixMainWindow &window = *m_window;
    m_emulator->clearReceived();
    armAnswerer();
    window.on_actionSave_triggered();
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), QStringLiteral("不支持零位修正!!!"));
    QCOMPARE(m_busyText, QStringLiteral("正在保存零位偏移(0.5°)中..."));
    QVERIFY(!window.savingDialog()->isVisible());
    QCOMPARE(window.zeroOffsetDeg(), 0.0);
    QCOMPARE(window.currentRunState(), int32_t(OrvixMainWindow::Stopped));
    QVERIFY(!window.isTaskRunning());
    // The task did initialise the device (it asked for its identity) and wrote nothing.
    QVERIFY(m_emulator->commandCount(0x62) > 0);
    QVERIFY(m_emulator->receivedTexts().empty());
    QCOMPARE(m_emulator->commandCount(0xFA), 0);
    QVERIFY(driverDeleted());
  }

  // A device that cannot be initialised: "初始化失败", and still nothing left connected.
  void initialisationFails() {
    QVERIFY(connectAndTurn());
    OrvixMainWindow &window = *m_window;
    window.on_actionDisconnect_triggered();
    configureRv7Lidar(window.lidarRef(), (m_env.workDir() + "/no-such-port").toStdString());
    armAnswerer();
    window.on_actionSave_triggered();
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), QStringLiteral("初始化失败"));
    QCOMPARE(window.zeroOffsetDeg(), 0.0);
    QCOMPARE(window.currentRunState(), int32_t(OrvixMainWindow::Stopped));
    QVERIFY(driverDeleted());
  }

  // Regression: the busy flag was set by the task itself, so between the start and the task's
  // first line (long while the pool is full) a frequency-adjust tick on the GUI thread found it
  // clear and connected the front class under the task's feet.
  void frequencyTickWhileTheTaskWaitsForThePoolLeavesTheLidarAlone() {
    QVERIFY(connectAndTurn());
    OrvixMainWindow &window = *m_window;
    window.on_actionDisconnect_triggered();
    QVERIFY(driverDeleted());
    armAnswerer();

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore running;
    QSemaphore release;
    QList<QFuture<void>> blockers;
    // Qt's pool start is invisible to the thread sanitizer; the blockers touch only semaphores.
    SCANVALE_HANDOVER_UNTRACKED_BEGIN();
    for (int i = 0; i < threads; ++i)
      blockers << QtConcurrent::run(pool, [&running, &release] {
        running.release();
        release.acquire();
      });
    SCANVALE_HANDOVER_UNTRACKED_END();
    const auto unblock = qScopeGuard([&] {
      release.release(threads);
      for (QFuture<void> &blocker : blockers) blocker.waitForFinished();
    });
    QVERIFY(running.tryAcquire(threads, kDeviceWaitMs));

    // A connection cancelled before the pool ever ran it leaves the front class free again.
    window.on_actionConnect_triggered(true);
    window.on_actionConnect_triggered(false);
    QVERIFY(!window.isTaskRunning());
    window.AdjustScanFrequency();
    QVERIFY(!driverDeleted());
    window.on_actionDisconnect_triggered();

    window.on_actionSave_triggered();
    QVERIFY(window.isTaskRunning() || window.currentRunState() == int32_t(OrvixMainWindow::Starting));
    window.scanFrequencyGauge()->setValue(window.scanFrequencyGauge()->value() + 2.0);
    window.AdjustScanFrequency();
    // The task has not started, so asking here is safe: the tick must not have made a driver. The
    // blocked pool orders the question before the task, out of the thread sanitizer's sight.
    SCANVALE_HANDOVER_UNTRACKED_BEGIN();
    const bool noDriver = driverDeleted();
    SCANVALE_HANDOVER_UNTRACKED_END();
    QVERIFY(noDriver);

    release.release(threads);
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), QStringLiteral("不支持零位修正!!!"));
    QVERIFY(!window.isTaskRunning());
  }
  // Below one device unit (a quarter degree on this model) nothing is written: the user is told
  // there is nothing to correct, the offset is cleared and the acquisition goes on.
  void genericBelowOneUnitIsNotWritten_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("typedDeg");
    QTest::newRow("nothing turned") << 0 << qQNaN();
    QTest::newRow("0.2 degrees typed") << 10 << 0.2;
    QTest::newRow("-0.2 degrees typed") << -10 << -0.2;
  }
  void genericBelowOneUnitIsNotWritten() {
    QFETCH(int, presses);
    QFETCH(double, typedDeg);
    QVERIFY(connectGeneric(0));
    OrvixMainWindow &window = *m_window;
    armAnswerer(typedDeg);
    turn(presses);
    if (!qIsNaN(typedDeg)) QCOMPARE(window.zeroOffsetDeg(), typedDeg);
    m_generic->clearReceived();
    window.on_actionSave_triggered();
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), QStringLiteral("当前矫正角度为零， 无需矫正"));
    QCOMPARE(window.zeroOffsetDeg(), 0.0);
    QVERIFY(m_busyText.isEmpty());
    QVERIFY(window.isTaskRunning());
    QVERIFY(m_generic->receivedTexts().empty());
    QCOMPARE(m_generic->commandCount(0xF0) + m_generic->commandCount(0xFA), 0);
    QCOMPARE(m_generic->zeroOffset(), 0);
  }

  // From one unit on, the new zero (the device's own plus the turn, in quarter degrees) goes to
  // the device as "E n" in its text mode, is read back, and the device is left disconnected.
  void genericWritesWholeUnits_data() {
    QTest::addColumn<int>("deviceZero");
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("typedDeg");
    QTest::addColumn<QString>("busyText");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("written");
    QTest::newRow("a quarter degree") << 0 << 1 << qQNaN() << "正在保存零位偏移(0.25°)中..." << "E 1\r\n" << 1;
    QTest::newRow("half a degree left") << 0 << -2 << qQNaN() << "正在保存零位偏移(-0.5°)中..." << "E -2\r\n" << -2;
    QTest::newRow("ten degrees typed") << 0 << 10 << 10.0 << "正在保存零位偏移(10°)中..." << "E 40\r\n" << 40;
    QTest::newRow("minus ten degrees typed") << 0 << -10 << -10.0 << "正在保存零位偏移(-10°)中..." << "E -40\r\n" << -40;
    // The device's zero at 180 degrees: 180.25 comes round to -179.75.
    QTest::newRow("past the half turn") << 720 << 1 << qQNaN() << "正在保存零位偏移(0.25°)中..." << "E -719\r\n" << -719;
  }
  void genericWritesWholeUnits() {
    QFETCH(int, deviceZero);
    QFETCH(int, presses);
    QFETCH(double, typedDeg);
    QFETCH(QString, busyText);
    QFETCH(QString, command);
    QFETCH(int, written);
    QVERIFY(connectGeneric(deviceZero));
    OrvixMainWindow &window = *m_window;
    armAnswerer(typedDeg);
    turn(presses);
    QCOMPARE(window.zeroOffsetDeg(), qIsNaN(typedDeg) ? presses * 0.25 : typedDeg);
    m_generic->clearReceived();
    window.on_actionSave_triggered();
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), QStringLiteral("保存零位成功..."));
    QCOMPARE(m_busyText, busyText);
    const std::vector<std::string> texts = m_generic->receivedTexts();
    QCOMPARE(texts, (std::vector<std::string>{command.toStdString(), "G\r\n"}));
    QCOMPARE(m_generic->zeroOffset(), int32_t(written));
    // The front class read the new zero back.
    QCOMPARE(window.lidarRef().zeroOffset.load(), float(written) * 0.25f);
    verifyTaskAftermath();
  }

  // A quarter degree to the right on a device at 0, with a device that misbehaves: the re-read
  // after an impossible reading, and the texts of each failure. Every failure reaches the user
  // and leaves the device disconnected. Where the write did not take, the check of the value now
  // in the device against the written one has the last word.
  void genericSaveOutcomes_data() {
    QTest::addColumn<int>("muted");  // a command the device does not answer, or -1
    QTest::addColumn<QList<int>>("readings");  // its zero-offset answers from initialisation on
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("texts");
    const QStringList wrote{QStringLiteral("E 1\r\n"), QStringLiteral("G\r\n")};
    QTest::newRow("an impossible reading is read again")
        << -1 << QList<int>{0, 50000, 1} << "保存零位成功..." << wrote;
    QTest::newRow("the second reading is taken as it comes")
        << -1 << QList<int>{0, 50000, 50000} << "实际值[50000]同写入值[1]不匹配(4)!!!" << wrote;
    QTest::newRow("another value read back") << -1 << QList<int>{0, 3} << "实际值[3]同写入值[1]不匹配(4)!!!" << wrote;
    QTest::newRow("no debug mode") << 0xF0 << QList<int>{} << "进入调试模式失败!!!" << QStringList();
    QTest::newRow("no text mode") << 0xFA << QList<int>{} << "实际值[0]同写入值[1]不匹配(4)!!!" << QStringList();
    QTest::newRow("settings not stored") << 0xD6 << QList<int>{} << "实际值[0]同写入值[1]不匹配(4)!!!" << wrote;
    QTest::newRow("no device information") << 0x90 << QList<int>{} << "初始化失败" << QStringList();
  }
  void genericSaveOutcomes() {
    QFETCH(int, muted);
    QFETCH(QList<int>, readings);
    QFETCH(QString, message);
    QFETCH(QStringList, texts);
    QVERIFY(connectGeneric(0));
    OrvixMainWindow &window = *m_window;
    armAnswerer();
    turn(1);
    if (muted >= 0) m_generic->setReplyFault(uint8_t(muted), gsemu::ReplyFault::Muted);
    m_generic->setZeroOffsetReadings(std::vector<int32_t>(readings.begin(), readings.end()));
    m_generic->clearReceived();
    window.on_actionSave_triggered();
    QTRY_VERIFY_WITH_TIMEOUT(!resultText().isEmpty(), kDeviceWaitMs);
    QCOMPARE(resultText(), message);
    QCOMPARE(m_busyText, QStringLiteral("正在保存零位偏移(0.25°)中..."));
    QStringList received;
    for (const std::string &text : m_generic->receivedTexts()) received << QString::fromStdString(text);
    QCOMPARE(received, texts);
    // Initialisation read the zero once; the read-back after the write once, or twice when the
    // first answer was impossible.
    if (!readings.isEmpty()) QCOMPARE(m_generic->commandCount(0x93), readings.size());
    verifyTaskAftermath();
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowZeroSave)
#include "test_main_window_zero_save.moc"
