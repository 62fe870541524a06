// The user manual's pictures, taken of the program itself under a real X server: the
// application object with its main window in the manual's language, the start dialog, the
// menus and the windows they open, connected through the start dialog to the device emulators
// (the programs build/bin/rv7-emulator and generic-serial-emulator on pseudo-terminals). Each
// picture is scaled down to what the manual dialog shows without a horizontal scroll bar.
// On the way it checks what the manual tells the user about the program.
//
// Run with the language as the first argument ("zh_CN" or "en"). The pictures go to the folder
// in SCANVALE_MANUAL_IMAGES (scripts/manual-screenshots.sh points it at the manual's resource
// folders), otherwise to manual_<language> in the screenshot folder.
#include "add_user_dlg.h"
#include "application_test_setup.h"
#include "data_base_form.h"
#include "data_base_form_answers.h"
#include "data_plot.h"
#include "manual_pictures.h"
#include "modal_answerer.h"
#include "orvix_application.h"
#include "orvix_application_information.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include <qcustomplot.h>
#include <qwt_point_polar.h>
#include "qcustomplot_form.h"
#include "results_table_model.h"
#include "round_progress_bar.h"
#include "screenshot.h"
#include "test_environment.h"
#include "test_files.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QScreen>
#include <QSqlDatabase>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// A text of the main window in the language the program loaded.
QString windowText(const char *text) { return QCoreApplication::translate("OrvixMainWindow", text); }

// One of the emulator programs beside the test, on a pseudo-terminal published at its link.
class EmulatorProgram {
 public:
  bool start(const QString &program, const QString &link, const QStringList &options) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A run that is cut short leaves no emulator behind for long.
    m_process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program,
                    QStringList{QStringLiteral("--link"), link, QStringLiteral("--seconds"), QStringLiteral("450")} +
                        options);
    return m_process.waitForStarted() && QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 10000);
  }
  ~EmulatorProgram() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
  }

 private:
  QProcess m_process;
};

// The screen area of a widget or of several, as the X server shows it once painted.
QImage grabArea(const QRect &global) { return screenshot::grabScreenArea(global); }

// A loaded two-core machine may take seconds to map a popup or to deliver a pointer move; a
// step that never comes fails the picture instead of hanging the run.
constexpr int kStepTimeoutMs = 20000;

// A popup shown, mapped by the X server and exposed to the program, so that it can be painted.
bool waitUntilShown(QWidget *popup) {
  return QTest::qWaitFor(
      [popup] { return popup->isVisible() && popup->windowHandle() && popup->windowHandle()->isExposed(); },
      kStepTimeoutMs);
}

// The last pointer move the program was told of, in screen coordinates.
class PointerMoves : public QObject {
 public:
  PointerMoves() { qApp->installEventFilter(this); }
  QPoint last() const { return m_last; }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseMove) m_last = static_cast<QMouseEvent *>(event)->globalPos();
    return false;
  }

 private:
  QPoint m_last{-1, -1};
};

QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

QAction *entry(const QMenu *menu, const char *text) {
  for (QAction *action : menu->actions())
    if (action->text() == windowText(text)) return action;
  return nullptr;
}

}  // namespace

class TestManualScreenshots : public QObject {
  Q_OBJECT
  static constexpr int kWholeWindowWidth = 1000;
  // Scans enough that the rate labels have measured a steady stream, and a recording or the
  // results table holds a good number of them.
  static constexpr int kSteadyScans = 30;
  TestEnvironment &m_env;
  const QString m_language;
  QString m_folder;
  int m_widthLimit = 0;
  OrvixMainWindow *m_window = nullptr;
  EmulatorProgram m_rv7;
  EmulatorProgram m_serial;
  QString m_rv7Link;
  QString m_serialLink;
  PointerMoves m_pointer;

  // Scales the picture to the manual's width and saves it as <name>.png.
  void savePicture(QImage image, const QString &name) {
    QVERIFY2(!image.isNull(), qPrintable(name));
    if (image.width() > m_widthLimit)
      image = image.scaledToWidth(m_widthLimit, Qt::SmoothTransformation);
    // A picture of at most 256 colours is stored with a palette: the same pixels in a fraction of
    // the bytes. A scaled one keeps its colours.
    image = image.convertToFormat(QImage::Format_RGB32);
    QVector<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() <= 256; ++y) {
      const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
      for (int x = 0; x < image.width() && colours.size() <= 256; ++x)
        if (!colours.contains(line[x])) colours << line[x];
    }
    if (colours.size() <= 256) image = image.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
    QVERIFY(image.save(QDir(m_folder).filePath(name + QStringLiteral(".png")), "PNG"));
  }

  // The form's actions and tool bar, by their object names.
  QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
  QToolBar *toolBar() const { return m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar")); }
  QMenu *menu(int index) const { return m_window->menus().at(index); }

  // The start dialog as the user fills it in, before OK.
  std::unique_ptr<OrvixLoginDlg> startDialog(const QString &model, const QString &port) {
    auto dialog = std::make_unique<OrvixLoginDlg>();
    dialog->move(200, 150);
    dialog->show();
    dialog->findChild<QComboBox *>(QStringLiteral("portcomboBox"))->setEditText(port);
    dialog->findChild<QComboBox *>(QStringLiteral("modelcomboBox"))->setCurrentText(model);
    return dialog;
  }

  // The tool bar's buttons that are shown, without the frequency label at its right end.
  QRect toolBarButtons() const {
    QRect area;
    for (QAction *item : toolBar()->actions()) {
      QWidget *button = toolBar()->widgetForAction(item);
      if (item->isVisible() && button && !qobject_cast<QLabel *>(button)) area = area.united(globalRect(button));
    }
    return area.adjusted(-4, -4, 4, 4);
  }

  // Opens the window's context menu, takes it, and chooses its first entry (the tracking lock).
  QImage lockTrackingThroughTheContextMenu() {
    QImage image;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed()) return;
      const QImage taken = grabArea(menu->geometry().adjusted(-2, -2, 2, 2));
      if (taken.isNull()) return;
      poll.stop();
      image = taken;
      menu->actions().first()->trigger();
      menu->close();
    });
    poll.start(10);
    // A popup that another popup's closing is still tearing down may close at once: ask again,
    // each time once no popup is left.
    for (int attempt = 0; attempt < 5 && image.isNull(); ++attempt) {
      if (!waitForNoPopup()) return QImage();
      m_window->showContextMenu(m_window->mapFromGlobal(QCursor::pos()));
    }
    return image;
  }

  // The port the manual tells the user to type for the RV7 emulator that scripts/run.sh starts.
  // The start dialog's picture shows it typed; the run connects through a link of its own, so
  // that neither other runs nor a person's emulator on that link meet it.
  static constexpr const char *kDocumentedRv7Link = "/tmp/scanvale-rv7";

  // No popup open and the menu bar with no menu of its own: the last one closed is gone, so
  // the next one opens and stays.
  bool waitForNoPopup() const {
    QMenuBar *bar = m_window->menuBar();
    return QTest::qWaitFor([bar] { return !QApplication::activePopupWidget() && !bar->activeAction(); },
                           kStepTimeoutMs);
  }

  // Scans the window has handled so far, never more: a scan that crossed the gate may still be
  // under way to it.
  quint64 handledScans() const {
    const LiveScanGate &gate = m_window->liveScans();
    quint64 handled = gate.crossed();
    for (int module = 0; module < LiveScanGate::kModules; ++module) handled -= quint64(gate.underWay(module));
    return handled;
  }

  // Waits until the window has handled 'count' more scans (of any module).
  bool scansHandled(int count) {
    const quint64 target = handledScans() + quint64(count);
    return QTest::qWaitFor([&] { return handledScans() >= target; }, kStepTimeoutMs + count * 1000);
  }

  // Puts the pointer at 'global' and waits until the window has had the move and handled a
  // scan of every module since, so that the views track the sample under it.
  bool pointAt(const QPoint &global) {
    if (QCursor::pos() != global) {
      QCursor::setPos(global);
      if (!QTest::qWaitFor([&] { return m_pointer.last() == global; }, kStepTimeoutMs)) return false;
    }
    return scansHandled(LiveScanGate::kModules);
  }

  // The whole main window at a width the manual shows unscaled, wide enough that the view's
  // labels keep apart and read, with the mouse at 'fromCentre' of the first view.
  QImage wholeWindowAtManualWidth(const QPoint &fromCentre) {
    const QRect normal = m_window->geometry();
    const int width = qMin(m_widthLimit, kWholeWindowWidth);
    m_window->setGeometry(0, 0, width, width * 5 / 7);
    if (!QTest::qWaitFor([&] { return m_window->frameGeometry().width() <= width; }, 5000)) return QImage();
    if (!pointAt(m_window->plotWindow(0)->mapToGlobal(m_window->plotWindow(0)->rect().center() + fromCentre)))
      return QImage();
    const QImage image = grabArea(m_window->frameGeometry());
    m_window->setGeometry(normal);
    return image;
  }

  bool configure(const QString &model, const QString &port) {
    auto dialog = startDialog(model, port);
    dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
    return dialog->result() == QDialog::Accepted;
  }

  // Scanning under way, with enough scans handled that the views and their rate labels show a
  // steady stream.
  bool scanning(int scans = kSteadyScans) {
    return QTest::qWaitFor([&] { return m_window->currentRunState() == OrvixMainWindow::Running; }, kStepTimeoutMs) &&
           scansHandled(scans);
  }

  // Opens a menu of the menu bar as a click would and takes it with its title. The bar opens
  // nothing while the menu it opened last is still closing, so it starts once that one is gone,
  // and closes what it opened before it returns.
  QImage openMenu(QMenu *menu, QMenu *submenu = nullptr) {
    QMenuBar *bar = m_window->menuBar();
    if (!waitForNoPopup()) return QImage();
    const QRect title = bar->actionGeometry(menu->menuAction());
    bar->setActiveAction(menu->menuAction());
    if (!waitUntilShown(menu)) return QImage();
    QRect area = QRect(bar->mapToGlobal(title.topLeft()), title.size()).united(menu->geometry());
    if (submenu) {
      menu->setActiveAction(submenu->menuAction());
      submenu->popup(menu->mapToGlobal(menu->actionGeometry(submenu->menuAction()).topRight()));
      if (!waitUntilShown(submenu)) return QImage();
      area = area.united(submenu->geometry());
    }
    const QImage image = grabArea(area.adjusted(-2, -2, 2, 2));
    if (submenu) submenu->close();
    menu->close();
    if (!waitForNoPopup()) return QImage();
    return image;
  }

 public:
  TestManualScreenshots(TestEnvironment &env, const QString &language) : m_env(env), m_language(language) {}

 private slots:
  void initTestCase() {
    m_folder = qEnvironmentVariable("SCANVALE_MANUAL_IMAGES");
    if (m_folder.isEmpty()) m_folder = QDir(screenshot::directory()).filePath(QStringLiteral("manual_") + m_language);
    QVERIFY(QDir().mkpath(m_folder));
    m_widthLimit = manualPictureWidthLimit();
    QVERIFY2(m_widthLimit > 400, qPrintable(QString::number(m_widthLimit)));
    m_window = OrvixApplication::instance()->mainWindow();
    QVERIFY(m_window);
    // A window manager would maximise it; this X server has none, so it gets a size of its own.
    m_window->showNormal();
    m_window->setGeometry(0, 0, 1200, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // The emulators' links are the run's own, so that runs at the same time never meet; the
    // start dialog's picture shows the link the manual names (kDocumentedRv7Link).
    m_rv7Link = QDir(m_env.workDir()).filePath(QStringLiteral("rv7"));
    m_serialLink = QDir(m_env.workDir()).filePath(QStringLiteral("serial"));
    QVERIFY(m_rv7.start(QStringLiteral("rv7-emulator"), m_rv7Link, {}));
    QVERIFY(m_serial.start(QStringLiteral("generic-serial-emulator"), m_serialLink,
                           {QStringLiteral("--sample-size"), QStringLiteral("4")}));
  }

  // The start dialog filled in for the RV7; until a lidar is configured the title names the
  // program and its version, then the device.
  void startDialogAndTitle() {
    const QString version = OrvixApplicationInformation::instance()->version();
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" V") + version));
    {
      auto dialog = startDialog(QStringLiteral("RV7"), QLatin1String(kDocumentedRv7Link));
      // The picture shows the port that the manual's text tells the user to type.
      QFile manual(UserManualDialog::manualPath(m_language));
      QVERIFY(manual.open(QIODevice::ReadOnly));
      QVERIFY(QString::fromUtf8(manual.readAll()).contains(QStringLiteral("<code>%1</code>").arg(kDocumentedRv7Link)));
      QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("portcomboBox"))->currentText(),
               QLatin1String(kDocumentedRv7Link));
      savePicture(screenshot::grabScreen(dialog.get()), QStringLiteral("start_dialog"));
      // The box takes whatever is typed as the port; this run's emulator is at its own link.
      dialog->findChild<QComboBox *>(QStringLiteral("portcomboBox"))->setEditText(m_rv7Link);
      dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
      QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }
    QTRY_VERIFY(!m_window->windowTitle().contains(version));
    QVERIFY(m_window->windowTitle().contains(QStringLiteral("RV7")));
  }

  // The RV7 reports no scan frequency: its adjustment button stays greyed.
  void mainWindowWithTheRv7() {
    QVERIFY(!action("actionAdjScanFreq")->isEnabled());
    action("actionConnect")->trigger();
    QVERIFY(scanning());
    QVERIFY(!action("actionAdjScanFreq")->isEnabled());
    savePicture(wholeWindowAtManualWidth(QPoint(110, -45)), QStringLiteral("main_window"));
    savePicture(grabArea(toolBarButtons()), QStringLiteral("tool_bar"));
  }

  void menus() {
    savePicture(openMenu(menu(1), m_window->filterSubMenu()), QStringLiteral("tools_menu"));
    savePicture(openMenu(menu(2)), QStringLiteral("data_menu"));
  }

  // The mean and deviation of the tracked range, the range chart, and saving to the results
  // database with its browser.
  void statisticsChartAndDatabase() {
    QMenu *tools = menu(1);
    QMenu *meanMenu = nullptr;
    for (QAction *item : tools->actions())
      if (item->menu() && item->text() == windowText("均值与标准差")) meanMenu = item->menu();
    QVERIFY(meanMenu);
    savePicture(openMenu(tools, meanMenu), QStringLiteral("mean_menu"));
    entry(meanMenu, "显示")->trigger();
    savePicture(lockTrackingThroughTheContextMenu(), QStringLiteral("context_menu"));
    QVERIFY(m_window->isTrackingLocked());
    entry(menu(2), "数据图")->trigger();
    QTRY_VERIFY(m_window->rangeChart() && m_window->rangeChart()->isVisible());
    // The labels show the first figures once 50 ranges are in.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->rangeChart()->rangeCount() >= 50, 60000);
    m_window->rangeChart()->plot()->replot();  // its own replot waits for the event loop
    savePicture(screenshot::grabScreen(m_window->rangeChart()), QStringLiteral("range_chart"));
    m_window->rangeChart()->hide();
    const QRect view = globalRect(m_window->plotWindow(0));
    savePicture(grabArea(QRect(view.topLeft(), QSize(320, 230))), QStringLiteral("statistics"));

    ModalAnswerer answerer;
    answerer.arm();  // the table takes the model's name
    entry(meanMenu, "保存到数据库")->trigger();
    answerer.disarm();
    QVERIFY(answerer.answeredTexts().value(0).startsWith(windowText("数据库表名")));
    QVERIFY(scansHandled(kSteadyScans));  // a row of each
    entry(menu(2), "数据库显示")->trigger();
    DataBaseForm *browser = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *form = qobject_cast<DataBaseForm *>(top)) browser = form;
    QVERIFY(browser);
    QVERIFY(browser->tableModel()->rowCount() > 0);
    savePicture(screenshot::grabScreen(browser), QStringLiteral("database"));
    browser->close();
    QAction *saving = entry(meanMenu, "保存到数据库");
    QVERIFY(saving->isChecked());
    saving->trigger();  // saving off
  }

  // Moves the pointer over the first view to azimuthDeg (in the view's own scale, whatever its
  // origin and direction).
  bool pointInFirstView(double azimuthDeg) {
    const Plot *view = m_window->plotWindow(0)->plot;
    return pointAt(view->canvas()->mapToGlobal(view->canvas()->transform(QwtPointPolar(azimuthDeg, 200.0)).toPoint()));
  }

  // The chart follows the tracked sample: tracking is locked for a while on the target panel
  // straight ahead, which the chart shows flanked by the wall, then where it was before.
  void intensityChart() {
    QVERIFY(m_window->isTrackingLocked());
    const QPoint before = QCursor::pos();
    lockTrackingThroughTheContextMenu();
    QVERIFY(!m_window->isTrackingLocked());
    QVERIFY(pointInFirstView(0.0));
    lockTrackingThroughTheContextMenu();
    QVERIFY(m_window->isTrackingLocked());
    QAction *intensity = entry(menu(2), "光强直方图");
    intensity->trigger();
    QcustomPlotForm *chart = m_window->intensityChartWindow();
    QTRY_VERIFY(chart->isVisible());
    // The chart draws the intensities around the tracked sample of the scans handled from now on.
    QVERIFY(scansHandled(LiveScanGate::kModules));
    QTRY_VERIFY(!chart->bars()->data()->isEmpty());
    chart->plot()->replot();  // its own replot waits for the event loop
    savePicture(screenshot::grabScreen(chart), QStringLiteral("intensity_chart"));
    intensity->trigger();
    QTRY_VERIFY(!m_window->intensityChartWindow()->isVisible());
    lockTrackingThroughTheContextMenu();
    QVERIFY(pointAt(before));
    lockTrackingThroughTheContextMenu();
    QVERIFY(m_window->isTrackingLocked());
  }

  // Record a few seconds, disconnect, play the recording back and pause it.
  void recordingAndPlayback() {
    entry(menu(1), "记录与回放")->trigger();
    QVERIFY(action("actionRecord")->isVisible());
    QVERIFY(action("actionRecord")->isEnabled());
    const QString recording = QDir(m_env.workDir()).filePath(QStringLiteral("manual.kvbag"));
    ModalAnswerer answerer;
    answerer.arm(answerWith(QMessageBox::No, recording));
    action("actionRecord")->trigger();
    QTRY_COMPARE(answerer.answeredCount(), 1);
    QTRY_VERIFY(m_window->isRecording());
    QVERIFY(scansHandled(kSteadyScans));
    savePicture(grabArea(toolBarButtons()), QStringLiteral("recording"));
    action("actionRecord")->trigger();
    action("actionConnect")->trigger();
    QTRY_VERIFY(!m_window->isTaskRunning());
    QVERIFY(QFileInfo(recording).size() > 0);

    action("actionPlay")->trigger();  // the file just recorded is offered again: keep it
    QTRY_COMPARE(answerer.answeredCount(), 2);
    // A good part of the recording played, as the picture shows it, then a pause.
    const PlaybackCursor &played = m_window->playbackCursor();
    QTRY_VERIFY_WITH_TIMEOUT(!played.isEmpty() && played.position() >= played.size() / 2, kStepTimeoutMs);
    action("actionPlay")->trigger();  // pause
    QVERIFY(!action("actionPlay")->isChecked());
    savePicture(grabArea(toolBarButtons()), QStringLiteral("playback_buttons"));
    const QRect view = globalRect(m_window->plotWindow(0));
    savePicture(grabArea(QRect(view.center().x() - 200, view.top(), 400, 50)), QStringLiteral("playback"));
    answerer.disarm();
  }

  // A device of the generic series reports its frequency: the gauge sets it, the tool bar's
  // label follows the adjustment, the view's the measured rate.
  void frequencyAdjustment() {
    action("actionDisconnect")->trigger();
    QVERIFY(configure(QStringLiteral("KX52"), m_serialLink));
    QTRY_VERIFY(action("actionAdjScanFreq")->isEnabled());
    action("actionConnect")->trigger();
    QVERIFY(scanning());
    action("actionAdjScanFreq")->trigger();
    QRoundProgressBar *gauge = m_window->scanFrequencyGauge();
    QTRY_VERIFY(gauge->isVisible());
    gauge->setValue(12.0);
    // The gauge and the label show the adjustment once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->adjustTimer() < 0, 15000);
    savePicture(grabArea(globalRect(gauge).adjusted(-10, -10, 10, 10)), QStringLiteral("frequency_gauge"));
    const QRect label = globalRect(m_window->scanFrequencyLabel());
    savePicture(grabArea(QRect(label.right() - 260, label.top(), 260, label.height())), QStringLiteral("frequency_label"));
    action("actionAdjScanFreq")->trigger();
    action("actionConnect")->trigger();
    QVERIFY(scanning());
    savePicture(wholeWindowAtManualWidth(QPoint(80, 40)), QStringLiteral("generic_lidar"));
    action("actionConnect")->trigger();
    QTRY_VERIFY(!m_window->isTaskRunning());
  }

  // "custom", the model box's last entry, opens the model editor.
  void modelEditor() {
    auto dialog = startDialog(QStringLiteral("RV7"), m_rv7Link);
    QImage image;
    ModalAnswerer answerer;
    answerer.arm([&image](QWidget *modal) {
      if (qobject_cast<AddUserDlg *>(modal)) image = screenshot::grabScreen(modal);
      ModalAnswerer::reject(modal);
    });
    auto *models = dialog->findChild<QComboBox *>(QStringLiteral("modelcomboBox"));
    models->setCurrentIndex(models->count() - 1);
    QTRY_VERIFY(!image.isNull());
    answerer.disarm();
    savePicture(image, QStringLiteral("model_editor"));
    dialog->reject();
  }

  void aboutBox() {
    QImage image;
    ModalAnswerer answerer;
    answerer.arm([&image](QWidget *modal) {
      image = screenshot::grabScreen(modal);
      ModalAnswerer::accept(modal);
    });
    QMenu *help = menu(6);
    help->actions().first()->trigger();
    answerer.disarm();
    savePicture(image, QStringLiteral("about"));
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
  }

  // The manual in its dialog as large as on the smallest screen: no picture needs a horizontal
  // scroll bar.
  // Two views of it go to the screenshot folder for a person to look at.
  void manualInItsDialog() {
    if (!qEnvironmentVariableIsEmpty("SCANVALE_MANUAL_IMAGES"))
      QSKIP("the pictures just taken are compiled in at the next build");
    // The dialog loads nothing while "do not show again" is stored.
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), false);
    UserManualDialog manual;
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), true);
    manual.setGeometry(0, 0, kSmallestScreenWidth, kSmallestScreenHeight);
    auto *browser = manual.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(browser->toPlainText().contains(m_language == QLatin1String("en") ? QStringLiteral("Mean and standard deviation")
                                                                              : QStringLiteral("均值与标准差")));
    const QImage top = screenshot::grabScreen(&manual);
    QVERIFY(!browser->horizontalScrollBar()->isVisible());
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum() / 2);
    const QImage middle = screenshot::grabScreen(&manual);
    QVERIFY(!screenshot::save(top, QStringLiteral("manual_dialog_top_") + m_language).isEmpty());
    QVERIFY(!screenshot::save(middle, QStringLiteral("manual_dialog_middle_") + m_language).isEmpty());
  }
};

int main(int argc, char *argv[]) {
  const QString language = argc > 1 && qstrcmp(argv[1], "en") == 0 ? QStringLiteral("en") : QStringLiteral("zh_CN");
  if (argc > 1 && (qstrcmp(argv[1], "en") == 0 || qstrcmp(argv[1], "zh_CN") == 0)) {
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  // Settings before the application object: the language, no manual and no update check at start.
  TestEnvironment env;
  writeApplicationSettings(env, argv[0], language);
  OrvixApplication app(argc, argv);
  screenshot::useProgramFont();
  if (!openResultsDatabase(env)) return 1;
  // The acquisition prints every point; the report keeps the original standard output.
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  if (report < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::vector<char *> args(argv, argv + argc);
  std::string output = "-o";
  std::string target = "/dev/fd/" + std::to_string(report) + ",txt";
  args.push_back(&output[0]);
  args.push_back(&target[0]);
  TestManualScreenshots test(env, language);
  return QTest::qExec(&test, int(args.size()), args.data());
}

#include "test_manual_screenshots.moc"
