// The zero-angle save end to end through the save task on the pool: the window against the RV7
// emulator on a pseudo-terminal. The acquisition stops, the busy box shows the offset, the task
// initialises the device, tries the write and deletes the driver, and the result comes back to
// the GUI thread as a message; the offset is cleared and the device left disconnected.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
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

#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace {
constexpr int kDeviceWaitMs = 30000;
}  // namespace

class TestMainWindowZeroSave : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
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
  void armAnswerer() {
    m_answerer->arm([this](QWidget *modal) {
      if (qobject_cast<QMessageBox *>(modal)) {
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
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowZeroSave)
#include "test_main_window_zero_save.moc"
