#pragma once
// The program's main window: three module views, the tool bar, the lidar front class and the
// one acquisition task that reads scans on Qt's global thread pool.
//
// Threads. Everything here runs on the GUI thread except asyncThread() and startUpLidar(), which
// run on a pool thread, and the three front-class callbacks, which run on whatever thread the
// front class calls them from (pool thread, a driver's scan thread or the GUI thread). Those
// only emit signals; every signal has an automatic connection, so its slot runs on the GUI
// thread. runState is the only value both sides write; startStopTest is guarded by testMutex.

#include "accuracy_test.h"
#include "kv_lidar.h"
#include "line_extraction_view.h"
#include "line_extractor.h"
#include "settings_sample_rate_store.h"
#include "measurement_record.h"
#include "measurement_row_queue.h"
#include "measurement_table.h"
#include "range_statistics.h"
#include "scan_records.h"
#include "zero_angle_adjuster.h"

#include <QFile>
#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DataBaseForm;
class FilterChain;
class FilterInterface;
class NotifyManager;
class OrvixScanDialog;
class OrvixUpdateManager;
class PlotWindow;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QRoundProgressBar;
class QShortcut;
class QTimer;
class QcustomPlotForm;
class ShowInforLabel;
class Ui_OrvixMainWindow;

// Whether one adjustment step brought the device closer to the target: the distance to it (Hz)
// before and after the step must shrink by more than rounding noise.
bool frequencyStepGainedGround(double differenceBefore, double differenceAfter);

class OrvixMainWindow : public QMainWindow {
  Q_OBJECT
  // The scan-handling and measurement tests look at the handler's state.
  friend class TestMainWindowScan;
  friend class TestMainWindowResults;
  friend class TestMainWindowMeasure;
  friend class TestMainWindowMeasureScreen;

 public:
  // Run states of the acquisition task.
  enum RunState : int32_t { Idle = 0, Starting = 1, Running = 2, Stopped = 3 };

  explicit OrvixMainWindow(QWidget *parent = nullptr);
  ~OrvixMainWindow() override;

  // The front class; the start dialog configures it through here before the first connect.
  CKvLidar &lidarRef() { return lidar; }

  // For tests and for the parts that attach to the window later.
  int32_t currentRunState() const { return runState.load(); }
  bool isTaskRunning() const { return taskFuture.isRunning(); }
  PlotWindow *plotWindow(int index) const { return plotWindows[index]; }
  OrvixScanDialog *connectingDialog() const { return connectDialog; }
  NotifyManager *notifications() const { return notifyManager; }
  QRoundProgressBar *scanFrequencyGauge() const { return frequencyGauge; }
  QLabel *scanFrequencyLabel() const { return frequencyLabel; }
  ShowInforLabel *failureLabel() const { return infoLabel; }
  QMenu *filterSubMenu() const { return filterMenu; }
  double deviceFrequency() const { return currentFrequency; }
  int adjustTimer() const { return adjustTimerId; }
  int reconnectTimer() const { return reconnectTimerId; }
  int offlineTimer() const { return offlineTimerId; }
  bool isInfoTitleSet() const { return infoTitleSet; }
  QString serialNumberText() const { return measurement.serialNumber; }
  double zeroAngleScale() const { return zeroAngle.scale(); }
  double zeroOffsetDeg() const { return zeroAngle.offsetDeg(); }
  OrvixScanDialog *savingDialog() const { return saveDialog; }
  bool isAccuracyTestOn() const { return accuracyTest.isOn(); }
  OrvixUpdateManager *updateDialog() const { return updateManager; }
  Ui_OrvixMainWindow *form() const { return ui; }

 signals:
  void lidarConnectionSender(bool isConnected);
  void lidarScanDataSender(LaserScan data);
  void lidarDeviceInfoSender(device_info info);
  void lidarAutoConnectSender(int state);
  void lidarConnectionErrorSender(QString error);
  void lidarParsingDataSender(int state);
  // Queued from the save task on the pool thread: the text travels by value.
  void lidarSaveAngleSender(int state, QString error);
  void flushAppEvent();
  void lidarDataSender(double stamp, double range);
  void odometryDataSender(double stamp, double angle);
  void lidarTrackIntensity(QVector<double> data, int bytesize, int version);
  void lidarTrackIntensityScale(int scale);
  void sig_connected(bool isChecked);

 public slots:
  void timerSlot();
  void onFlushAppEvent();
  void setLabelOpacity();
  void connectedOrvix();
  void disconnectedOrvix();
  void handleConnectTask(bool isConnect = true);
  void connectTask();
  void disconnectTask();
  void createAsyncThread();
  void asyncThread();
  void startUpLidar();
  void workCancleAndWaitFinished();
  void killOfflineTimer();
  void startOfflineTimer();
  void killAdjustTimer();
  void startAdjustTimer();
  void startReconnectTimer();
  void killReconnectTimer();
  void handleLaserScanData(LaserScan data, bool isRealData = true);
  void handleLaserDebugInfo(LaserDebug info);
  void calculateMeanAndStdv(double distance);
  void onlidarConnectionReciver(bool isConnected);
  void onlidarScanDataReciver(LaserScan data);
  void onLidarDeviceInfoReciver(QString info);
  void onLidarDeviceInformationReciver(device_info info);
  void onLidarAutoConnectReciver(int state);
  void onLidarParsingDataReciver(int state);
  void onLidarConnectionErrorReciver(QString error);
  void on_actionConnect_triggered(bool checked);
  void on_actionAdjScanFreq_triggered(bool checked);
  void onScanFrequencyChanged(double value);
  void AdjustScanFrequency();
  void onHideAdjustScanFrequencyAction();
  void on_actionPlay_triggered(bool checked);
  void on_actionRecord_triggered(bool checked);
  void createAdjustZeroOffsetAnlge(bool checked);
  void applyFilter(bool checked);
  void Qmeessage(QString info);
  void onReconnectTest(bool isChecked);
  void on_actionDisconnect_triggered();
  // Accuracy test, zero angle and update check (main_window_measure.cpp).
  void getRealDis(bool checked = false);
  void on_actionrotate_left_triggered();
  void on_actionrotate_right_triggered();
  void onSkipTargetAngle(bool left);
  void on_actionSave_triggered();
  void createAsyncSaveThread();
  void onLidarSaveAngleReciver(int state, QString error);
  void showUpdateManager();
  // The language menu (main_window_language.cpp): stores the chosen language for the next start.
  void installLanguage();
  // Results (main_window_results.cpp): the database action names a table and starts saving,
  // the Data menu shows the browser, the File menu exports the last scan to Excel.
  void createMeanAndStdvToDb(bool checked);
  void onShowDataBase();
  void onSaveDataToExcel(bool checked);
  void onExportData(LaserScan scan, QString fileName);

 public:
  // Adds the menu "语言" to the menu bar, one exclusive entry per language of the language
  // list; the menu builder calls it fifth, after Options. A second call does nothing.
  void createLanguageMenu();

  // Straight segments of the last drawn scan, those longer than 0.5 m drawn into the first view
  // at its next replot (main_window_lines.cpp). Nothing in the program calls it yet.
  void extractOdometryLines();

  // Accuracy test and results table: the scan handler feeds them.
  void evaluateAccuracy();
  void showAccuracyOffline();
  void insertMeasurementRecord(const MeasurementRecord &record);
  // The save task's body, on the pool thread: offsetDeg is the offset when the save started.
  void asyncSaveThread(double offsetDeg);

 protected:
  void timerEvent(QTimerEvent *event) override;

 private:
  void createFrequencyLabel();
  void initWindow();
  void registerMetaTypes();
  void createTaskFuture();
  void createProgressDialogs();
  void createFrequencyGauge();
  void createFilters();
  void addFilter(QObject *filter);
  void addFilterAction(QObject *owner, QString name, QWidget *menu, const char *slot, QActionGroup *group);
  void createConnections();
  void registerLidarCallbacks();
  void showInfoLabel(const QString &text, const QPoint &at);
  // The title of the window with one state word replaced by another, when it holds the first.
  void replaceTitleWord(const QString &from, const QString &to);
  void setActionIcon(QAction *action, const QString &name);
  // Puts a filter's action before the first tool-bar button unless it is there already.
  void showFilterButton(QAction *action);
  // The scan handler's results step: one row for the tracked point, none when there is none.
  void storeTrackedMeasurement(double angleRad, double rangeMm);
  // The allowed deviation from the settings (the default stored when none is), and the test on
  // at start when a reference distance is stored.
  void initAccuracyTest();
  // One live scan's samples near 180°, then the verdict.
  void feedAccuracyTest(const std::vector<double> &samplesMm);
  void showAccuracy(const AccuracyTest::Outcome &outcome);
  void showAccuracyWaiting(bool postToast);
  void showAccuracyChecking(bool postToast);
  void showAccuracyPass();
  void showAccuracyFail();
  QString accuracyResultText() const;
  // The rotate actions act only once the first module has shown a scan.
  bool firstModuleHasScan() const;

  Ui_OrvixMainWindow *ui = nullptr;
  PlotWindow *plotWindows[3] = {nullptr, nullptr, nullptr};
  // Before the front class, so that it outlives it: the front class writes per-device sample
  // rates into the settings through it.
  SettingsSampleRateStore sampleRateStore;
  CKvLidar lidar;
  QLabel *frequencyLabel = nullptr;
  OrvixScanDialog *connectDialog = nullptr;
  OrvixScanDialog *saveDialog = nullptr;
  QShortcut *screenShortcut = nullptr;
  QRoundProgressBar *frequencyGauge = nullptr;
  ShowInforLabel *infoLabel = nullptr;
  QTimer *tickTimer = nullptr;
  QcustomPlotForm *intensityChart = nullptr;
  NotifyManager *notifyManager = nullptr;
  // The one pool task of the window: the acquisition, or the zero-angle save.
  QFuture<void> taskFuture;
  std::atomic<int32_t> runState{Idle};
  // Set by the task while it is inside CKvLidar::initialize or CKvLidar::turnOn: the GUI thread
  // then leaves the front class alone.
  std::atomic<bool> lidarBusy{false};
  int offlineTimerId = -1;
  int adjustTimerId = -1;
  int reconnectTimerId = -1;
  int clockTimerId = -1;
  double currentFrequency = 10.0;  // Hz, the device's as last known
  // Held for one adjustment tick; taken without waiting, so a tick never queues behind another.
  std::mutex adjustMutex;
  // Adjustment steps in a row that brought the device no closer to the target.
  int adjustStalledSteps = 0;
  static constexpr double kFrequencyTolerance = 0.09;  // Hz
  static constexpr int kMaxStalledSteps = 2;
  float trackAngle = 0.0f;  // rad
  bool trackLocked = false;
  int32_t intensityHalfWindow = 50;
  LaserScan lastLiveScans[3];
  LaserScan lastScan;
  QFile *recordFile = nullptr;
  std::vector<LaserScan> playList;
  int32_t playIndex = -1;
  // Mean and standard deviation of the tracked range.
  RangeStatistics rangeStatistics;
  // The five filters in their fixed order with their enabled flags, which it keeps in the
  // settings. Shared, so that the window's other files need not see the type to destroy it.
  std::shared_ptr<FilterChain> filterChain;
  // The Tools menu's filter submenu; the menus put it in the menu bar.
  QMenu *filterMenu = nullptr;
  bool infoTitleSet = false;
  MeasurementRecord measurement;
  LineExtractor lineExtractor;
  LinePointLists linePoints;  // of the last scan drawn, filled by the scan handler
  // Rows of the results table, written off the GUI thread; it posts its failures to this window.
  MeasurementRowQueue measurementWriter;
  // The results browser, created on first show and kept for the window's life.
  DataBaseForm *dataBaseForm = nullptr;
  bool startStopTest = false;  // guarded by testMutex
  std::mutex testMutex;
  int32_t emittedScans = 0;  // touched only by the task
  // The software zero offset added to every shown angle, and the rotate presses.
  ZeroAngleAdjuster zeroAngle;
  AccuracyTest accuracyTest;
  OrvixUpdateManager *updateManager = nullptr;
  QString backgroundColor = QStringLiteral("#0d2261");
  // Menu actions the scan handler and the device information read; the menus create them.
  QAction *dataBaseAction = nullptr;
  QAction *meanDisplayAction = nullptr;
  QAction *zeroAdjustAction = nullptr;
  QMenu *languageMenu = nullptr;
  const QString appStyleKey = QStringLiteral("Universal/appStyle");
  const QString appStylesheetKey = QStringLiteral("Universal/appStylesheet");
  const QString appPlayRecordKey = QStringLiteral("Universal/appPlayRecord");
  const QString appFilterKey = QStringLiteral("Universal/appFilter");
  const QString appMeanStdevKey = QStringLiteral("Universal/appMeanStdev");
  const QString appZeroOffsetAngleKey = QStringLiteral("Universal/appZeroOffsetAngle");
};
