// The main window's menus, its tool-bar groups and its context menu.
#include "orvix_main_window.h"

#include "orvix_application.h"
#include "orvix_more_information.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_frame.h"
#include "theme_menus.h"
#include "ui_OrvixMainWindow.h"
#include "window_links.h"
#include "window_placement.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>

#include <cmath>

// Builds the menu bar once and keeps its entries, the tool-bar groups and the stored settings in
// step. At start each restored entry takes its tick from a stored value, and the same value is
// then applied directly, because ticking an entry from code does not run its handler. Later clicks
// go through handlers that apply the change and store it. The context menu is built anew at each
// opening and borrows actions from the Data and Tools menus, so those must exist first. The rest
// switches between one view and three, and closes the secondary windows along with the main one.
QList<QMenu *> OrvixMainWindow::menus() const {
  return {fileMenu, toolsMenu, dataMenu, optionsMenu, languageMenu, linksMenu, helpMenu};
}

// The call order is the order on the menu bar, except that a language menu built earlier keeps its
// earlier place. The plot windows, the accuracy test's restored state and the more-information
// window must be ready before this runs: the Tools menu uses the first two and the Help menu
// connects to the third.
void OrvixMainWindow::createMenus() {
  createFileMenu();
  createToolsMenu();
  createDataMenu();
  createOptionsMenu();
  createLanguageMenu();
  createLinksMenu();
  createHelpMenu();
}

// The name is an image stem without folder or extension: "exit" gives exit.png for the normal look
// and exit_off.png for the disabled one.
void OrvixMainWindow::setActionIcon(QAction *action, const QString &name) {
  QIcon icon;
  icon.addFile(QStringLiteral(":/resources/images/%1.png").arg(name), QSize(), QIcon::Normal);
  icon.addFile(QStringLiteral(":/resources/images/%1_off.png").arg(name), QSize(), QIcon::Disabled);
  action->setIcon(icon);
}

// The tick is set before the caller connects anything, and setChecked does not emit triggered in
// any case. A caller that restores a stored state therefore has to apply its effect itself.
QAction *OrvixMainWindow::addCheckableEntry(QMenu *menu, const QString &text, const QString &icon, bool checked) {
  QAction *action = menu->addAction(text);
  action->setCheckable(true);
  setActionIcon(action, icon);
  action->setChecked(checked);
  return action;
}

// Finds the slot by name at run time, trying the form that takes the checked state first.
// "getRealDis" matches as getRealDis(bool), while "saveBias" falls through to saveBias(), which
// simply drops the signal's argument. A misspelt name still compiles and shows up only as the
// warning below.
void OrvixMainWindow::connectEntry(QAction *action, const char *slotName) {
  const QMetaObject *meta = metaObject();
  for (const char *arguments : {"(bool)", "()"}) {
    const QByteArray signature = QByteArray(slotName) + arguments;
    // indexOfSlot gives -1 for an unknown signature. The "1" put in front below is the prefix that
    // the SLOT macro adds, and the string form of connect needs it.
    if (meta->indexOfSlot(signature) < 0) continue;
    // The string form of connect, as for any slot known only by its name.
    connect(action, SIGNAL(triggered(bool)), this, QByteArray("1" + signature).constData(), Qt::UniqueConnection);
    return;
  }
  // Every entry has its slot; a missing one is a programming fault, told at start-up.
  qWarning("OrvixMainWindow: no slot %s for the menu entry \"%s\"", slotName, qPrintable(action->text()));
}

void OrvixMainWindow::showMessageDialog(QString title, QString msg, bool isGood, bool) {
  if (isGood)
    QMessageBox::information(this, title, msg, QMessageBox::Ok);
  else
    QMessageBox::warning(this, title, msg, QMessageBox::Ok);
}

void OrvixMainWindow::checkUdev() {}

// --- File ---

void OrvixMainWindow::createFileMenu() {
  fileMenu = menuBar()->addMenu(tr("文件"));
  exitAction = fileMenu->addAction(tr("退出"));
  setActionIcon(exitAction, QStringLiteral("exit"));
  // Leaving through close() rather than quitting directly sends the window through closeEvent,
  // which closes the secondary windows too.
  connect(exitAction, &QAction::triggered, this, &QWidget::close);
  exportExcelAction = fileMenu->addAction(tr("导出到Excel"));
  setActionIcon(exportExcelAction, QStringLiteral("excel"));
  connectEntry(exportExcelAction, "onSaveDataToExcel");
}

// --- Tools ---

void OrvixMainWindow::createToolsMenu() {
  QSettings *settings = OrvixSettings::instance();
  toolsMenu = menuBar()->addMenu(tr("工具"));

  playRecordAction = addCheckableEntry(toolsMenu, tr("记录与回放"), QStringLiteral("time"),
                                       settings->value(appPlayRecordKey, false).toBool());
  connect(playRecordAction, &QAction::triggered, this, &OrvixMainWindow::createPlayAndRecord);
  // Calls the show half, not createPlayAndRecord, so that start-up sets the visibility without
  // writing the setting back.
  showPlayAndRecord(playRecordAction->isChecked());

  filterMenu = toolsMenu->addMenu(tr("滤波"));
  filterMenu->setIcon(QIcon(QStringLiteral(":/resources/images/filter.png")));

  meanMenu = toolsMenu->addMenu(tr("均值与标准差"));
  meanMenu->setIcon(QIcon(QStringLiteral(":/resources/images/realtime-analysis.png")));
  showMeanAction =
      addCheckableEntry(meanMenu, tr("显示"), QStringLiteral("view"), settings->value(appMeanStdevKey, false).toBool());
  connect(showMeanAction, &QAction::triggered, this, &OrvixMainWindow::createMeanAndStdv);
  // The display has to be restored through this call: createMeanAndStdv returns at once when it
  // has no sender.
  showMeanAndStdv(showMeanAction->isChecked());
  // Starts unticked at every run; unlike the display entry above, its state is not read from the
  // settings.
  saveToDatabaseAction = addCheckableEntry(meanMenu, tr("保存到数据库"), QStringLiteral("database"), false);
  connectEntry(saveToDatabaseAction, "createMeanAndStdvToDb");

  zeroAdjustAction = addCheckableEntry(toolsMenu, tr("零位调整"), QStringLiteral("adjust-angle"),
                                       settings->value(appZeroOffsetAngleKey, false).toBool());
  connect(zeroAdjustAction, &QAction::triggered, this, &OrvixMainWindow::createAdjustZeroOffsetAnlge);
  showZeroOffsetAngle(zeroAdjustAction->isChecked());

  debugAction = addCheckableEntry(toolsMenu, tr("启动调试"), QStringLiteral("debug"),
                                  OrvixSettings::instance()->enableDebugON());
  connect(debugAction, &QAction::triggered, this, &OrvixMainWindow::applyDebugON);
  // The restored tick emits no triggered signal, so the front class is told the debug state here;
  // later clicks reach it through applyDebugON.
  lidar.setStartDebugON(debugAction->isChecked());

  // A reference distance stored by the last run has switched the accuracy test on again.
  accuracyAction = addCheckableEntry(toolsMenu, tr("精度检测"), QStringLiteral("Distance"), accuracyTest.isOn());
  connectEntry(accuracyAction, "getRealDis");

  startStopTestAction = addCheckableEntry(toolsMenu, tr("自动启停测试"), QStringLiteral("debug"), false);
  connect(startStopTestAction, &QAction::triggered, this, &OrvixMainWindow::onReconnectTest);
  saveBiasAction = addCheckableEntry(toolsMenu, tr("保存bias"), QStringLiteral("debug"), false);
  connectEntry(saveBiasAction, "saveBias");

  // Opens the network lidar's parameters despite its text; shown only for a lidar of type 3.
  networkSettingAction = toolsMenu->addAction(tr("RV7角度参数设置"));
  setActionIcon(networkSettingAction, QStringLiteral("setting"));
  // Stays hidden until onIpSetting shows it, which the application's ipSetting signal below brings
  // about.
  networkSettingAction->setVisible(false);
  if (OrvixApplication *application = OrvixApplication::instance()) {
    if (metaObject()->indexOfSlot("onIpSetting()") >= 0)
      connect(application, SIGNAL(ipSetting()), this, SLOT(onIpSetting()));
  }
  connectEntry(networkSettingAction, "onActionSettingTriggered");
}

void OrvixMainWindow::showPlayAndRecord(bool m_isVisible) {
  for (QAction *action : {ui->actionPreFrame, ui->actionPlay, ui->actionNextFrame, ui->actionRecord})
    action->setVisible(m_isVisible);
}

void OrvixMainWindow::createPlayAndRecord(bool checked) {
  showPlayAndRecord(checked);
  OrvixSettings::instance()->setValue(appPlayRecordKey, checked);
}

void OrvixMainWindow::showZeroOffsetAngle(bool m_isVisible) {
  for (QAction *action : {ui->actionrotate_left, ui->actionrotate_right, ui->actionSave})
    action->setVisible(m_isVisible);
}

// Also called with false when a connected model has no zero adjustment. That stores false as well,
// so the entry starts unticked at the next run even if the user had ticked it before.
void OrvixMainWindow::createAdjustZeroOffsetAnlge(bool checked) {
  showZeroOffsetAngle(checked);
  OrvixSettings::instance()->setValue(appZeroOffsetAngleKey, checked);
}

// Five zeros go in as the figures whether the display goes on or off, so an old mean is not
// carried into a new showing; calculateMeanAndStdv supplies real figures with later distances.
void OrvixMainWindow::showMeanAndStdv(bool m_isVisible) {
  plotWindows[0]->plot->updateMeanAndDev(0, 0, 0, 0, 0, m_isVisible);
  plotWindows[0]->setMeanAndStdvVisible(m_isVisible);
}

void OrvixMainWindow::createMeanAndStdv(bool checked) {
  // Only the menu entry switches the display; a call from code is ignored.
  if (!sender()) return;
  showMeanAndStdv(checked);
  // This is more than a memory for the next start: calculateMeanAndStdv reads the same key for
  // each distance, so storing it opens or closes the statistics at once.
  OrvixSettings::instance()->setValue(appMeanStdevKey, checked);
  // The two feed the same statistics; the database entry goes off without its handler running.
  if (saveToDatabaseAction && saveToDatabaseAction->isChecked()) saveToDatabaseAction->setChecked(false);
}

void OrvixMainWindow::applyDebugON(bool checked) {
  OrvixSettings::instance()->setEnableDebugON(checked);
  lidar.setStartDebugON(checked);
}

// --- Data ---

void OrvixMainWindow::createDataMenu() {
  dataMenu = menuBar()->addMenu(tr("数据"));
  // Each row names the member that receives its action, since other code needs the pointers: the
  // context menu reuses the database and graph entries. QT_TR_NOOP only marks the texts for
  // translation; tr() in the loop translates them.
  const struct {
    QAction **member;
    const char *text;
    const char *icon;
    bool checkable;
  } entries[] = {
      {&dataBaseViewAction, QT_TR_NOOP("数据库显示"), "database", false},
      {&dataGraphAction, QT_TR_NOOP("数据图"), "graph", false},
      {&odometryAction, QT_TR_NOOP("激光里程计"), "odometer", true},
      {&intensityAction, QT_TR_NOOP("光强直方图"), "intensity", true},
  };
  // The rows are numbered from 1 in table order: database 1, graph 2, odometry 3, intensity 4. All
  // four share one slot, so moving a row or inserting one changes the numbers it finds in the
  // actions.
  int data = 1;
  for (const auto &entry : entries) {
    QAction *action = dataMenu->addAction(tr(entry.text));
    setActionIcon(action, QLatin1String(entry.icon));
    action->setCheckable(entry.checkable);
    action->setData(data++);
    connect(action, &QAction::triggered, this, &OrvixMainWindow::OnActionData_triggered);
    *entry.member = action;
  }
}

// --- Options ---

void OrvixMainWindow::createOptionsMenu() {
  // The theme ("皮肤") and widget-style ("软件风格") entries, with the restore of the stored
  // choices at start.
  optionsMenu = menuBar()->addMenu(tr("选项"));
  themeMenus = new ThemeMenus(this);
  themeMenus->fillOptionsMenu(optionsMenu);
}

// --- Links ---

void OrvixMainWindow::createLinksMenu() {
  linksMenu = menuBar()->addMenu(tr("链接"));
  const QIcon icon(QStringLiteral(":/resources/images/KVLIDAR.png"));
  for (const WebLink &link : windowLinks()) {
    auto *action = new QAction(icon, tr(link.title), this);
    // The address travels with the action as its object name, which lets one slot serve all links.
    // It must be plain Latin-1 text.
    action->setObjectName(QString::fromLatin1(link.address));
    linksMenu->addAction(action);
    connect(action, &QAction::triggered, this, &OrvixMainWindow::openLinkUrl);
  }
}

// --- Help ---

void OrvixMainWindow::createHelpMenu() {
  helpMenu = menuBar()->addMenu(tr("帮助"));
  aboutAction = helpMenu->addAction(tr("关于软件"));
  connect(aboutAction, &QAction::triggered, this, &OrvixMainWindow::showAbout);
  configurationAction = helpMenu->addAction(tr("关于配置"));
  connect(configurationAction, &QAction::triggered, this, &OrvixMainWindow::showConfigurationDialog);

  QMenu *source = helpMenu->addMenu(tr("获取SDK源码"));
  QAction *github = source->addAction(QIcon(QStringLiteral(":/resources/images/GitHub.png")), QStringLiteral("GitHub"));
  connect(github, &QAction::triggered, this, &OrvixMainWindow::openSdkSourcePage);
  source->addAction(QIcon(QStringLiteral(":/resources/images/KVLIDAR.png")), QStringLiteral("KVLIDAR"));

  checkUpdateAction = helpMenu->addAction(tr("检查更新"));
  connect(checkUpdateAction, &QAction::triggered, this, &OrvixMainWindow::showUpdateManager);
  moreInformationAction = helpMenu->addAction(tr("更多信息"));
  connect(moreInformationAction, &QAction::triggered, moreInformation, &QWidget::show);
  aboutPluginsAction = helpMenu->addAction(tr("关于插件..."));
  connect(aboutPluginsAction, &QAction::triggered, this, &OrvixMainWindow::onAboutPlugins);
}

void OrvixMainWindow::onAboutPlugins() {}

// --- context menu ---

void OrvixMainWindow::showContextMenu(QPoint) {
  // The menu lives on the stack and exec blocks until it closes. The handlers run while the
  // temporary actions still exist, so they can use sender(); the actions are deleted only
  // afterwards.
  QMenu menu(this);
  QList<QAction *> own;

  // The text names what a click will do, while the tick shows the present state: with tracking
  // locked, the entry offers to unlock and is ticked.
  QAction *lock = menu.addAction(trackLocked ? tr("解锁鼠标追踪") : tr("锁住鼠标追踪"));
  lock->setCheckable(true);
  lock->setChecked(trackLocked);
  setActionIcon(lock, QStringLiteral("mouse"));
  lock->setData(1);
  connect(lock, &QAction::triggered, this, &OrvixMainWindow::OnClickedPopMenu);
  own << lock;

  menu.addAction(dataBaseViewAction);
  // The graph entry needs a locked track and at least one of the two range consumers. Locked with
  // only the database saving on, it appears; unlocked with both on, it does not.
  const bool feedsRangeChart = saveToDatabaseAction->isChecked() || showMeanAction->isChecked();
  if (trackLocked && feedsRangeChart) menu.addAction(dataGraphAction);

  QAction *screens = menu.addAction(splitView ? tr("单屏显示") : tr("分屏显示"));
  screens->setCheckable(true);
  screens->setChecked(splitView);
  setActionIcon(screens, QStringLiteral("single_screen"));
  screens->setData(1);
  connect(screens, &QAction::triggered, this, &OrvixMainWindow::OnClickScreenMenu);
  own << screens;

  QAction *colour = menu.addAction(QIcon(QStringLiteral(":/resources/images/background_color.png")), tr("更换背景颜色"));
  colour->setCheckable(true);
  connect(colour, &QAction::triggered, this, &OrvixMainWindow::OnClickBackgroundColorMenu);
  own << colour;

  menu.exec(QCursor::pos());
  // The Data menu's two entries stay; only the menu's own entries go with it.
  qDeleteAll(own);
}

void OrvixMainWindow::OnClickedPopMenu() {
  auto *action = qobject_cast<QAction *>(sender());
  // Flips the member instead of reading the action's tick. The two agree because the tick was set
  // from the same member when the menu was built.
  if (action && action->data().toInt() == 1) trackLocked = !trackLocked;
}

void OrvixMainWindow::OnClickScreenMenu() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action || action->data().toInt() != 1) return;
  // The flag changes before the layout, so the code below acts on the new state: true brings back
  // every hidden view, false keeps only the one under the cursor.
  splitView = !splitView;
  if (splitView) {
    for (PlotWindow *view : plotWindows)
      if (view->isHidden()) view->show();
    return;
  }
  // The views' geometries are in their parent's coordinates, so the cursor is taken there too.
  QVector<QRect> geometries;
  // Geometries are collected in the order of plotWindows, so a position in this list is also the
  // module number that showOnlyView expects.
  for (PlotWindow *view : plotWindows) geometries << view->geometry();
  showOnlyView(placement::viewUnder(ui->centralWidget->mapFromGlobal(QCursor::pos()), geometries));
}

// The module indexes plotWindows unchecked and must be 0, 1 or 2. For module 1, views 0 and 2 are
// hidden and view 1 is shown. The splitView flag is left to the caller.
void OrvixMainWindow::showOnlyView(int module) {
  for (int i = 0; i < 3; ++i)
    if (i != module && !plotWindows[i]->isHidden()) plotWindows[i]->hide();
  plotWindows[module]->show();
}

void OrvixMainWindow::showViewOfPlayList() {
  if (splitView || playList.isEmpty()) return;
  // Played scans are drawn in the view of their module only (a recording keeps none, so they all
  // belong to the first), and the play position stands in the first view: in the one-view layout
  // the view that draws the list is brought forward, or the list would play unseen behind the
  // shown one.
  const int played = scan_frame::moduleOf(playList.first());
  // Acts only when the needed view is hidden. If view 2 is alone on screen and the list belongs to
  // module 0, view 0 replaces it; if view 0 is already shown, nothing changes.
  if (plotWindows[played]->isHidden()) showOnlyView(played);
}

// --- closing ---

bool OrvixMainWindow::eventFilter(QObject *watched, QEvent *event) { return QMainWindow::eventFilter(watched, event); }

// The secondary windows are asked to close first, and the event is accepted whatever they answer,
// so none of them can hold the main window open. Entries whose window is already destroyed read as
// null and are skipped.
void OrvixMainWindow::closeEvent(QCloseEvent *event) {
  qDebug() << "关闭主窗口";
  for (const QPointer<QWidget> &window : secondaryWindows)
    if (window) window->close();
  event->accept();
}

// Registers a window for closing together with the main one and takes no ownership. Null and
// repeated registrations are ignored, so a caller may register the same window each time it opens
// it.
void OrvixMainWindow::addSecondaryWindow(QWidget *window) {
  if (window && !secondaryWindows.contains(window)) secondaryWindows << window;
}
