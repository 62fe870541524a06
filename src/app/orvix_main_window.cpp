// Construction, wiring, timers and destruction of the main window.
#include "orvix_main_window.h"

#include "data_base_form.h"
#include "data_plot.h"
#include "filter_interface.h"
#include "notify_manager.h"
#include "orvix_more_information.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "orvix_update_manager.h"
#include "plot.h"
#include "plot_window.h"
#include "qcustomplot_form.h"
#include "screen_widget.h"
#include "round_progress_bar.h"
#include "scan_recorder.h"
#include "show_infor_label.h"
#include "ui_OrvixMainWindow.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaType>
#include <QShortcut>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolTip>
#include <QtConcurrent>

// The order of construction matters. setupUi() comes before anything that uses a ui member, and
// the views, shortcut, tick timer and intensity chart exist before initWindow(), whose
// createConnections() connects to each of them. Moving one of them below initWindow() would hand
// connect() a null pointer.
OrvixMainWindow::OrvixMainWindow(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags()) {
  ui = new Ui_OrvixMainWindow;
  moreInformation = new OrvixMoreInformation;
  addSecondaryWindow(moreInformation);
  ui->setupUi(this);

  updateManager = new OrvixUpdateManager(*OrvixSettings::instance(), this);
  for (int i = 0; i < 3; ++i) {
    plotWindows[i] = new PlotWindow(this);
    plotWindows[i]->setProperty("index", i);
  }

  screenShortcut = new QShortcut(QKeySequence(tr("ctrl+alt+a")), this);
  screenShortcut->setAutoRepeat(false);

  // Passing the central widget to the layout installs it there. View 0 is top left, view 1 to its
  // right and view 2 below it. A hidden widget takes no room in the grid, so once views 1 and 2
  // are hidden further down, view 0 fills the whole area.
  auto *grid = new QGridLayout(ui->centralWidget);
  grid->addWidget(plotWindows[0], 0, 0);
  grid->addWidget(plotWindows[1], 0, 1);
  grid->addWidget(plotWindows[2], 1, 0);
  grid->setContentsMargins(0, 0, 0, 0);

  tickTimer = new QTimer(this);
  notifyManager = new NotifyManager(this);
  recordFile = new QFile;
  // The recorder is built on a reference to *recordFile, so the file has to outlive it. The
  // destructor therefore resets the recorder before it deletes recordFile.
  recorder = std::make_unique<ScanRecorder>(*recordFile);
  playList.clear();

  ui->actionNextFrame->setEnabled(false);
  ui->actionPreFrame->setEnabled(false);
  ui->actionRecord->setEnabled(false);

  infoLabel = new ShowInforLabel(this);
  infoLabel->hide();
  intensityChart = new QcustomPlotForm(this);
  intensityChart->close();
  addSecondaryWindow(intensityChart);

  plotWindows[1]->hide();
  plotWindows[2]->hide();

  setWindowTitle(tr("雷达客户端") + QStringLiteral(" V") + QStringLiteral(SCANVALE_VERSION));
  clockTimerId = startTimer(1000, Qt::CoarseTimer);

  initAccuracyTest();

  createFrequencyLabel();
  createMenus();
  initWindow();
  applyBackgroundColor();

  // The lambda is called on the spot: it copies the current tooltip font, changes only its size,
  // and the result becomes the tooltip font of the whole application.
  QToolTip::setFont([] {
    QFont font = QToolTip::font();
    font.setPixelSize(24);
    return font;
  }());

  tickTimer->start(20);
  setAcceptDrops(true);
  // Automatic, not blocking queued: an emission on the GUI thread itself would wait for ever.
  connect(this, &OrvixMainWindow::sig_connected, this, &OrvixMainWindow::on_actionConnect_triggered);
}

// The task and the adjustment timer are dealt with first, while the views, dialogs and recorder
// still exist. The lidar member is destroyed only after this body has run.
OrvixMainWindow::~OrvixMainWindow() {
  disconnectTask();
  killAdjustTimer();
  intensityChart->close();
  recorder.reset();  // writes what is still queued and closes the recording

  // Many of these objects are also children of the window. Deleting a QObject removes it from its
  // parent, so the base destructor does not delete it again. Windows created on first use may
  // still be null here, which delete accepts.
  delete infoLabel;
  delete moreInformation;
  delete recordFile;
  delete updateManager;
  delete frequencyLabel;
  delete connectDialog;
  delete saveDialog;
  delete screenShortcut;
  delete frequencyGauge;
  for (PlotWindow *view : plotWindows) delete view;
  delete tickTimer;
  delete intensityChart;
  delete exportExcelAction;
  delete dataPlot;
  delete odometryPlot;
  delete notifyManager;
  delete dataBaseForm;
  delete screenWidget;
  delete ui;
}

// The expanding policy lets the label take the tool bar's spare width, and the right alignment
// then puts the text at the far end.
void OrvixMainWindow::createFrequencyLabel() {
  frequencyLabel = new QLabel(QStringLiteral("0.0(0.0)Hz"));
  QFont font = frequencyLabel->font();
  font.setPixelSize(30);
  frequencyLabel->setFont(font);
  frequencyLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  frequencyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  frequencyLabel->setStyleSheet(QStringLiteral("color:rgb(240,240,240)"));
  ui->mainToolBar->addWidget(frequencyLabel);
}

// Types are registered before any signal can be queued, and createConnections() runs last because
// it connects the gauge made two steps earlier.
void OrvixMainWindow::initWindow() {
  registerMetaTypes();
  createTaskFuture();
  createProgressDialogs();
  createFrequencyGauge();
  createFilters();
  createConnections();
}

// A queued signal copies its arguments into an event and finds their types by name at run time.
// Without registration, Qt drops the queued call with a warning. The names ending in & are aliases
// for signatures written with a reference.
void OrvixMainWindow::registerMetaTypes() {
  registerScanRecordMetaTypes();
  qRegisterMetaType<QVector<double>>("QVector<double>");
  qRegisterMetaType<QVector<double>>("QVector<double>&");
  qRegisterMetaType<QString>("QString&");
}

// A default-constructed future counts as finished, so isTaskRunning() is false until the first
// task starts.
void OrvixMainWindow::createTaskFuture() { taskFuture = QFuture<void>(); }

void OrvixMainWindow::createProgressDialogs() {
  connectDialog = new OrvixScanDialog(this);
  connectDialog->setModal(true);
  connectDialog->close();
  saveDialog = new OrvixScanDialog(this);
  saveDialog->setModal(true);
  saveDialog->close();
}

void OrvixMainWindow::createFrequencyGauge() {
  frequencyGauge = new QRoundProgressBar(this);
  QPalette palette = QApplication::palette();
  palette.setBrush(QPalette::AlternateBase, Qt::black);
  palette.setBrush(QPalette::Text, Qt::blue);
  frequencyGauge->setPalette(palette);
  frequencyGauge->setFormat(QStringLiteral("%v"));
  frequencyGauge->setPalette(palette);
  frequencyGauge->setGradientStops({{0.0, Qt::green}, {0.5, Qt::yellow}, {1.0, Qt::red}});
  frequencyGauge->setStartAngle(-90);
  frequencyGauge->hide();
  // The height is read once, here, so later resizing of the window leaves the gauge as it is. The
  // width copies the height just set: a window 900 pixels high gives a gauge of 300 by 300.
  frequencyGauge->setFixedHeight(height() / 3);
  frequencyGauge->setFixedWidth(frequencyGauge->height());
}

void OrvixMainWindow::createConnections() {
  connect(this, &OrvixMainWindow::lidarConnectionSender, this, &OrvixMainWindow::onlidarConnectionReciver);
  connect(this, &OrvixMainWindow::lidarScanDataSender, this, &OrvixMainWindow::onlidarScanDataReciver);
  connect(this, &OrvixMainWindow::lidarDeviceInfoSender, this,
          &OrvixMainWindow::onLidarDeviceInformationReciver);
  connect(this, &OrvixMainWindow::lidarAutoConnectSender, this, &OrvixMainWindow::onLidarAutoConnectReciver);
  connect(this, &OrvixMainWindow::lidarConnectionErrorSender, this,
          &OrvixMainWindow::onLidarConnectionErrorReciver);
  connect(this, &OrvixMainWindow::lidarParsingDataSender, this, &OrvixMainWindow::onLidarParsingDataReciver);
  connect(this, &OrvixMainWindow::lidarSaveAngleSender, this, &OrvixMainWindow::onLidarSaveAngleReciver);
  connect(this, &OrvixMainWindow::flushAppEvent, this, &OrvixMainWindow::onFlushAppEvent);

  registerLidarCallbacks();

  for (PlotWindow *view : plotWindows) connect(view, &PlotWindow::modeChanged, this, &OrvixMainWindow::onBtnModeChanged);

  connect(frequencyGauge, &QRoundProgressBar::valueChanged, this, &OrvixMainWindow::onScanFrequencyChanged);
  connect(tickTimer, &QTimer::timeout, this, &OrvixMainWindow::timerSlot);

  connect(screenShortcut, &QShortcut::activated, this, &OrvixMainWindow::onShutCutEvent);

  // With this policy a right click makes Qt emit customContextMenuRequested instead of calling
  // contextMenuEvent().
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &OrvixMainWindow::showContextMenu);

  connect(this, &OrvixMainWindow::lidarTrackIntensity, intensityChart, &QcustomPlotForm::onIntensityData);
  connect(this, &OrvixMainWindow::lidarTrackIntensityScale, intensityChart, &QcustomPlotForm::onIntensityScale);
  connect(intensityChart, &QcustomPlotForm::closeCustomPlot, this, &OrvixMainWindow::onIntensityCloseEvt);
}

// The callbacks capture this, so they are valid only while the window lives. The device info
// arrives by reference but the signal takes it by value, so a queued slot works on its own copy.
void OrvixMainWindow::registerLidarCallbacks() {
  lidar.setSampleRateStore(&sampleRateStore);
  // Called on the pool thread, a driver's scan thread or the GUI thread: emit and nothing else.
  lidar.RegisterLIDARDriverLaserInfoCallback([this](device_info &info) { emit lidarDeviceInfoSender(info); });
  lidar.RegisterLIDARDriverAutoConnectCallback([this](int state) { emit lidarAutoConnectSender(state); });
  lidar.RegisterLIDARDriverPasringCallback([this](int state) { emit lidarParsingDataSender(state); });
}

void OrvixMainWindow::timerSlot() {}

// Pending events are handled inside this call, so other slots and timer ticks can run before it
// returns.
void OrvixMainWindow::onFlushAppEvent() { QCoreApplication::processEvents(); }

// Serves the timers started with startTimer(); tickTimer is a QTimer and reports through its
// timeout signal instead. An idle timer's id is -1, which matches no event because Qt's timer ids
// are positive.
void OrvixMainWindow::timerEvent(QTimerEvent *event) {
  const int id = event->timerId();
  if (id == offlineTimerId) {
    playbackTick();
  } else if (id == adjustTimerId) {
    AdjustScanFrequency();
  } else if (id == reconnectTimerId) {
    // A tick that finds the state Idle, Starting or Running does nothing, so repeated ticks do not
    // start a second connect over one under way.
    if (runState.load() == Stopped) handleConnectTask(true);
  } else if (id == clockTimerId) {
    // The clock tick has nothing to do.
  } else {
    QMainWindow::timerEvent(event);
  }
}

void OrvixMainWindow::startOfflineTimer() {
  // Ticks come about every 100 ms, roughly ten a second. The check keeps a second call from
  // overwriting the id of a running timer, which could then no longer be killed.
  if (offlineTimerId < 0) offlineTimerId = startTimer(100, Qt::CoarseTimer);
}

void OrvixMainWindow::killOfflineTimer() {
  if (offlineTimerId > 0) {
    killTimer(offlineTimerId);
    // Back to -1, so that startOfflineTimer() can start a new timer and timerEvent() no longer
    // matches the old id.
    offlineTimerId = -1;
    plotWindows[0]->plot->updatePlayTime(QString());
  }
}

void OrvixMainWindow::Qmeessage(QString info) {
  QMessageBox box(this);
  box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  box.setModal(true);
  box.setText(info);
  box.setStyleSheet(isHidden() ? QStringLiteral("background:#0d2261; color:rgb(255,255,255)")
                               : QStringLiteral("background:white; color:rgb(0,0,0)"));
  // exec() blocks the caller until the box is dismissed but runs its own event loop, so timers and
  // queued scan signals are still handled meanwhile.
  box.exec();
}
