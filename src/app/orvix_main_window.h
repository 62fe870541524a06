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
#include "device_notices.h"
#include "kv_lidar.h"
#include "kvbag_format.h"
#include "line_extraction_view.h"
#include "line_extractor.h"
#include "live_scan_gate.h"
#include "measurement_record.h"
#include "measurement_row_queue.h"
#include "measurement_table.h"
#include "play_list_readers.h"
#include "playback_cursor.h"
#include "radial_scale.h"
#include "range_statistics.h"
#include "scan_frame.h"
#include "scan_records.h"
#include "settings_sample_rate_store.h"
#include "zero_angle_adjuster.h"

#include <QFile>
#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DataBaseForm;
class DataPlot;
class FilterChain;
class FilterInterface;
class NotifyManager;
class OrvixMoreInformation;
class OrvixScanDialog;
class OrvixUpdateManager;
class PLX_Para_Setting;
class PlotWindow;
class ScreenWidget;
class ThemeMenus;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QRoundProgressBar;
class QShortcut;
class QTimer;
class QcustomPlotForm;
class QKeyEvent;
class ScanRecorder;
class ShowInforLabel;
class Ui_OrvixMainWindow;

// Whether one adjustment step brought the device closer to the target: the distance to it (Hz)
// before and after the step must shrink by more than rounding noise.
bool frequencyStepGainedGround(double differenceBefore, double differenceAfter);

class OrvixMainWindow : public QMainWindow {
  Q_OBJECT
  // The scan-handling, measurement, results and menu tests look at the window's state.
  friend class TestMainWindowScan;
  // The recording and playback tests drive the playback timer's tick.
  friend class TestMainWindowRecords;
  friend class TestMainWindowResults;
  friend class TestMainWindowResultsScreen;
  friend class TestMainWindowMeasure;
  friend class TestMainWindowMeasureScreen;
  friend class TestMainWindowMenus;
  friend class TestWindowManagerScreen;

 public:
  // Run states of the acquisition task.
  enum RunState : int32_t { Idle = 0, Starting = 1, Running = 2, Stopped = 3 };

  explicit OrvixMainWindow(QWidget *parent = nullptr);
  ~OrvixMainWindow() override;

  // The front class; the start dialog configures it through here before the first connect.
  CKvLidar &lidarRef() { return lidar; }

  // Hands a live scan to the GUI thread (the acquisition task's way): false when the gate
  // dropped it because the module's view has newer scans than it can show waiting already.
  bool postLiveScan(const LaserScan &scan);
  const LiveScanGate &liveScans() const { return liveScanGate; }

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
  // The seven menus of the menu bar, in their order.
  QList<QMenu *> menus() const;
  QMenu *optionsMenuOfWindow() const { return optionsMenu; }
  bool isTrackingLocked() const { return trackLocked; }
  bool isSplitView() const { return splitView; }
  const QString &currentBackgroundColor() const { return backgroundColor; }
  DataPlot *rangeChart() const { return dataPlot; }
  DataPlot *headingChart() const { return odometryPlot; }
  QcustomPlotForm *intensityChartWindow() const { return intensityChart; }
  OrvixMoreInformation *informationDialog() const { return moreInformation; }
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
  const PlayList &playListRef() const { return playList; }
  const PlaybackCursor &playbackCursor() const { return playback; }
  QString playFileName() const { return currentFileName; }
  const DataHeader &recordingHeader() const { return recordHeader; }
  // A recording file is open and takes the live scans.
  bool isRecording() const;
  // True while the handler is given a scan it has shown before (a paused or ended playback, the
  // re-sent last live scan): such a scan is for display only and feeds no measurement.
  bool isDisplayOnlyScan() const { return displayOnlyScan; }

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
  // Starts 'body' as the window's pool task.
  void startLidarTask(std::function<void()> body);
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
  // Toasts the faults of a scan's debug block that are news (DeviceNotices::newFaults).
  void postDeviceFaults(const QStringList &faults, bool blockFilled);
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
  // The tool-bar groups: previous frame, play, next frame and record; rotate left and right
  // and save. create* also store the choice for the next start.
  void showPlayAndRecord(bool m_isVisible);
  void createPlayAndRecord(bool checked);
  void showZeroOffsetAngle(bool m_isVisible);
  // Recording and playback (main_window_recording.cpp, main_window_playback.cpp).
  bool handleRecordEvent(bool checked);
  bool handlePlayEvent(bool checked);
  void actionFrame_triggered(bool isNext);
  void on_actionPreFrame_triggered();
  void on_actionNextFrame_triggered();
  void on_actionSetFrame_triggered();
  void PopFrameInput();
  void createAdjustZeroOffsetAnlge(bool checked);
  // The statistics labels of the first view, and the Tools menu's "显示" that switches them.
  void showMeanAndStdv(bool m_isVisible);
  void createMeanAndStdv(bool checked);
  void applyDebugON(bool checked);
  // The context menu over the window: tracking lock, results browser, range chart, one or
  // three views, background colour.
  void showContextMenu(QPoint pos);
  void OnClickedPopMenu();
  void OnClickScreenMenu();
  // View and window actions (main_window_view.cpp).
  void OnClickBackgroundColorMenu();
  void OnActionData_triggered();
  void onShowDataBase();
  void onShowDataGraph();
  void onShowOdometry();
  void onShowIntensity();
  void onIntensityCloseEvt();
  void onShutCutEvent();
  void showAbout();
  void showConfigurationDialog();
  void openSdkSourcePage();
  void openLinkUrl();
  void onAboutPlugins();
  void showMessageDialog(QString title, QString msg, bool isGood, bool richText);
  void checkUdev();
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

  // Applies backgroundColor to the central widget, the tool bar and the three views.
  void applyBackgroundColor();
  // Gives the three views the radial scale end the chooser decided, when it decided one.
  void applyRadialScale(std::optional<double> endMm);

 protected:
  void timerEvent(QTimerEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Closes the secondary windows too: a visible window without a parent would keep the
  // program running after its main window is gone.
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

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
  // The menu bar (main_window_menus.cpp): File, Tools, Data, Options, Language, Links, Help.
  void createMenus();
  void createFileMenu();
  void createToolsMenu();
  void createDataMenu();
  void createOptionsMenu();
  void createLinksMenu();
  void createHelpMenu();
  // A checkable entry of 'menu' with its icon, ticked as given.
  QAction *addCheckableEntry(QMenu *menu, const QString &text, const QString &icon, bool checked);
  // Connects an entry to the window's slot 'slotName' (taking the tick, or nothing). The
  // handlers of several entries belong to parts of the window that are built apart from the
  // menus; they are found by name, as the form's actions find theirs.
  void connectEntry(QAction *action, const char *slotName);
  // Windows without a parent that the main window opens; closing the main window closes them
  // and its destructor deletes them.
  void addSecondaryWindow(QWidget *window);
  // Where the range and heading charts appear: at the desktop's right edge, below the tool bar.
  void placeChart(QWidget *chart);
  // Moves a chart to where it is wanted, or beside or below another chart shown there.
  void placeClearOfCharts(QWidget *chart, const QPoint &wanted);
  void registerLidarCallbacks();
  void showInfoLabel(const QString &text, const QPoint &at);
  // The title of the window with one state word replaced by another, when it holds the first.
  void replaceTitleWord(const QString &from, const QString &to);
  void setActionIcon(QAction *action, const QString &name);
  // Puts a filter's action before the first tool-bar button unless it is there already.
  void showFilterButton(QAction *action);
  // Recording and playback.
  void recordLiveScan(const LaserScan &scan);
  void stopRecording();
  // The file's name under the reason, when given.
  void showRecordingFailure(const QString &fileName = QString());
  // Reads the file into the play list. False when the list was left as it was (the failure
  // has been shown). True when the list was replaced; 'damage' then holds what the file did not
  // give (scans left out, a stop part way), to be shown once the playback cursor has followed
  // the new list.
  bool loadPlayFile(const QString &path, QString &damage);
  void playbackTick();
  // The one-view layout with the view of the given module (0, 1 or 2).
  void showOnlyView(int module);
  // In the one-view layout, shows the view that draws the play list's scans.
  void showViewOfPlayList();
  void showPlayPosition();
  void applyFrameActions();
  // The scan handler's results step: one row for the tracked point, none when there is none,
  // and none before the chosen table exists.
  void storeTrackedMeasurement(double angleRad, double rangeMm);
  // The results database's file was deleted, replaced or moved (where its rows stay) while
  // open: says so, and whether saving goes on in a new file at its name (the log line is written
  // where the loss was found, and whoever found it has reopened its connection).
  void tellResultsFileLost(const results_file::Loss &loss);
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
  // Which device faults and states are toasted; started over at each connect.
  DeviceNotices deviceNotices;
  // The one pool task of the window: the acquisition, or the zero-angle save.
  QFuture<void> taskFuture;
  std::atomic<int32_t> runState{Idle};
  // Live scans under way to the GUI thread; bounded, the rest dropped and counted.
  LiveScanGate liveScanGate;
  // True while a task may be inside CKvLidar::initialize, turnOn or a failed start's turnOff (the
  // whole zero-angle save): the GUI thread then leaves the front class alone. Set by the GUI
  // thread before it starts the task, so that no check of its own falls between the start and
  // the task's first call; cleared by the task, and by the wait for its end.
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
  // Samples on each side of the tracked angle that the intensity chart shows.
  int32_t intensityHalfWindow = 50;
  // The scan handler's working vectors, kept from scan to scan.
  scan_frame::ScanFramePool scanFrames;
  LaserScan lastLiveScans[3];
  LaserScan lastScan;
  // Recording and playback. The recorder writes the live scans into recordFile; the play list
  // holds the whole file loaded last and the cursor its position (-1 before the first scan).
  QFile *recordFile = nullptr;
  std::unique_ptr<ScanRecorder> recorder;
  DataHeader recordHeader;
  QString currentFileName;  // the last recorded or played file
  PlayList playList;
  PlaybackCursor playback;
  bool displayOnlyScan = false;
  // The views' radial scale, chosen from the first scans after a connect or a play-list load.
  RadialScaleChooser radialScale;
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
  // Set once the table named in the database action's dialog exists; the scan handler stores
  // no row while the dialog is open, nor before the first one.
  bool measurementTableReady = false;
  // The results browser, created on first show and kept for the window's life.
  DataBaseForm *dataBaseForm = nullptr;
  bool startStopTest = false;  // guarded by testMutex
  std::mutex testMutex;
  int32_t emittedScans = 0;  // touched only by the task
  // The software zero offset added to every shown angle, and the rotate presses.
  ZeroAngleAdjuster zeroAngle;
  AccuracyTest accuracyTest;
  OrvixUpdateManager *updateManager = nullptr;
  ThemeMenus *themeMenus = nullptr;  // a child of the window
  // The screenshot tool, created on the first Ctrl+Alt+A.
  ScreenWidget *screenWidget = nullptr;
  QString backgroundColor = QStringLiteral("#0d2261");
  // The menus and the entries that other code reads or connects.
  QMenu *fileMenu = nullptr;
  QMenu *toolsMenu = nullptr;
  QMenu *meanMenu = nullptr;
  QMenu *dataMenu = nullptr;
  QMenu *optionsMenu = nullptr;  // the theme and style entries are added to it
  QMenu *linksMenu = nullptr;
  QMenu *helpMenu = nullptr;
  QMenu *languageMenu = nullptr;
  QAction *exitAction = nullptr;
  QAction *exportExcelAction = nullptr;
  QAction *playRecordAction = nullptr;
  QAction *showMeanAction = nullptr;
  QAction *saveToDatabaseAction = nullptr;
  QAction *zeroAdjustAction = nullptr;
  QAction *debugAction = nullptr;
  QAction *accuracyAction = nullptr;
  QAction *startStopTestAction = nullptr;
  QAction *saveBiasAction = nullptr;
  QAction *networkSettingAction = nullptr;
  QAction *dataBaseViewAction = nullptr;
  QAction *dataGraphAction = nullptr;
  QAction *odometryAction = nullptr;
  QAction *intensityAction = nullptr;
  QAction *aboutAction = nullptr;
  QAction *configurationAction = nullptr;
  QAction *checkUpdateAction = nullptr;
  QAction *moreInformationAction = nullptr;
  QAction *aboutPluginsAction = nullptr;
  // true while all three views are meant to be shown
  bool splitView = false;
  OrvixMoreInformation *moreInformation = nullptr;
  // The range chart and the heading chart: created on first use, then shown and hidden.
  DataPlot *dataPlot = nullptr;
  DataPlot *odometryPlot = nullptr;
  QList<QPointer<QWidget>> secondaryWindows;
  const QString appStyleKey = QStringLiteral("Universal/appStyle");
  const QString appStylesheetKey = QStringLiteral("Universal/appStylesheet");
  const QString appPlayRecordKey = QStringLiteral("Universal/appPlayRecord");
  const QString appFilterKey = QStringLiteral("Universal/appFilter");
  const QString appMeanStdevKey = QStringLiteral("Universal/appMeanStdev");
  const QString appZeroOffsetAngleKey = QStringLiteral("Universal/appZeroOffsetAngle");

  // --- Device actions (main_window_device_actions.cpp): the RV7's module modes, its bias and
  // angle-parameter entries, and the network lidar's parameters. They run on the GUI thread and
  // call the front class directly, also while the acquisition task runs; the mode commands
  // stop the device's scanning, so a running acquisition ends by itself. ---
 public slots:
  void on_actionRV7Mode_triggered();
  // Sent by a view: the mode of that view's module.
  void onBtnModeChanged(int mode);
  void saveBias();
  void onBiasValueChanged(double bias);
  void on_actionRV7AngleParms_triggered();
  void onIpSetting();
  void onActionSettingTriggered();
  void onGetLidarInfo(PLX_Para_Setting &dialog);
  // Writes the parameters, then reads them back and names each field the lidar did not take.
  void setPLXLidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort);
  // Resets the lidar's configuration, then shows what it holds in the dialog that asked.
  void onResetLidarConfig();

 protected:
  // Return: the bias entry; Ctrl+D: empties the bias list.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // Whether the front class may be given a device command now: not while the task is inside
  // initialize or turnOn, which may still be creating the driver.
  bool deviceCommandsAllowed() const { return !lidarBusy.load(); }
  // A critical box titled "提示" over 'over' (the network dialog that asked), else the window.
  void showDeviceFailure(const QString &text, QWidget *over = nullptr);
  // Reads the PLX parameters; a failure is said over 'over' with 'failure' ("...[%1]", the
  // front class's result).
  bool readPlxInfo(plx_info &info, const QString &failure, QWidget *over);
  // The PLX parameters as the network dialog shows them.
  void showPlxInfo(PLX_Para_Setting &dialog, const plx_info &info);
  std::vector<double> biasList;  // only Ctrl+D touches it
};
