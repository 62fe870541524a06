// The main window's side of recording and playback, offscreen: the record action's states with
// and without an acquisition, which scans reach the recording, loading each kind of play file
// with its dialogs and failures, the playback tick with pause, steps and jump, the re-sent last
// live scan, and that a scan shown again feeds no measurement. Bags are written by
// python3-rosbag.
#include "orvix_main_window.h"

#include "event_waits.h"
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "records_test_support.h"
#include "ros_bag_writer.h"
#include "scan_series.h"
#include "small_file_system.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtEndian>
#include <QTest>
#include <QtConcurrent>
#include <qwt_text_label.h>

#include <memory>

using records_test::answerWith;
using records_test::halfTurn;

class TestMainWindowRecords : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;
  QSemaphore m_release;
  std::unique_ptr<ModalAnswerer> m_answererHolder;

  OrvixMainWindow &w() { return *m_window; }
  ModalAnswerer &answerer() { return *m_answererHolder; }
  QAction *act(const char *name) { return w().findChild<QAction *>(QLatin1String(name)); }
  QString path(const QString &name) const { return m_env.workDir() + QLatin1Char('/') + name; }
  Plot *view(int module) { return w().plotWindows[module]->plot; }
  int drawnPoints() { return view(0)->scanData()->samples().size(); }
  QString playLabel() {
    const QwtTextLabel *label = view(0)->playTimeLabel();
    return label->isHidden() ? QString() : label->text().text();
  }
  // A task on the pool that runs until cleanup: the window then counts as acquiring.
  void fakeAcquisition() {
    w().taskFuture = QtConcurrent::run([this] { m_release.acquire(); });
    act("actionRecord")->setEnabled(true);
  }
  void toggle(QAction *action, bool on) {
    action->setChecked(on);
    if (action == act("actionPlay")) w().on_actionPlay_triggered(on);
    else w().on_actionRecord_triggered(on);
  }
  QStringList kvbagFiles() { return QDir(m_env.workDir()).entryList({QStringLiteral("*.kvbag")}, QDir::Files); }
  QString threeScanRecording() {
    const QString file = path("three.kvbag");
    records_test::writeRecording(file, {halfTurn(10, 0.5f, 1), halfTurn(20, 0.6f, 2), halfTurn(30, 0.7f, 3)});
    return file;
  }
  void play(const QString &file, QMessageBox::StandardButton changeFile = QMessageBox::Yes) {
    answerer().arm(answerWith(file, changeFile));
    toggle(act("actionPlay"), true);
    answerer().disarm();
  }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    // The play-and-record buttons are shown, as the Tools menu's "记录与回放" leaves them.
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/appPlayRecord"), true);
    m_answererHolder = std::make_unique<ModalAnswerer>();
    QDir::setCurrent(m_env.workDir());
    m_window = std::make_unique<OrvixMainWindow>();
    m_window->resize(1000, 700);
  }
  void cleanup() {
    answerer().disarm();
    if (w().taskFuture.isRunning()) {
      m_release.release();
      w().taskFuture.waitForFinished();
    }
    m_window.reset();
    for (const QString &name : QDir(m_env.workDir()).entryList(QDir::Files)) QFile::remove(path(name));
  }

  void recordingNeedsAnAcquisition() {
    act("actionRecord")->setEnabled(true);
    answerer().arm();
    toggle(act("actionRecord"), true);
    QCOMPARE(answerer().answeredTexts(), QStringList{QStringLiteral("录制\n没有启动雷达")});
    QVERIFY(!act("actionRecord")->isChecked());
    QVERIFY(kvbagFiles().isEmpty());
  }

  void cancelledSaveDialogCreatesNothing() {
    fakeAcquisition();
    QString offered;
    answerer().arm([&](QWidget *modal) {
      if (auto *files = qobject_cast<QFileDialog *>(modal)) {
        offered = files->selectedFiles().value(0);
        files->reject();
      }
    });
    toggle(act("actionRecord"), true);
    QVERIFY(!act("actionRecord")->isChecked());
    QVERIFY(kvbagFiles().isEmpty());
    QVERIFY2(QRegularExpression(QStringLiteral("/\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.kvbag$")).match(offered).hasMatch(),
             qPrintable(offered));
  }

  // Live scans only, but every one of them, also those of a module whose view is hidden.
  void recordingHoldsEveryLiveScanAlsoOfHiddenViews() {
    fakeAcquisition();
    const QString file = path("existing.kvbag");
    QVERIFY(records_test::writeRecording(file, QVector<LaserScan>(20, halfTurn(100, 1.f, 9))));
    w().lidar.lidarModel.version = 1;
    answerer().arm(answerWith(file));  // confirms replacing the existing file
    toggle(act("actionRecord"), true);
    answerer().disarm();
    QVERIFY(act("actionRecord")->isChecked());
    QCOMPARE(act("actionRecord")->text(), QStringLiteral("停止"));
    QCOMPARE(act("actionRecord")->toolTip(), QStringLiteral("停止"));
    QVERIFY(!act("actionPlay")->isEnabled());
    QCOMPARE(w().playFileName(), file);

    const LaserScan live = halfTurn(160, 0.8f, 42);
    w().handleLaserScanData(live, true);
    w().handleLaserScanData(halfTurn(50, 0.3f, 43), false);  // played: never recorded
    w().handleLaserScanData(halfTurn(1, 0.3f, 44), true);    // dropped for its size
    w().handleLaserScanData(halfTurn(50, 0.3f, 45), true);
    LaserScan hidden = halfTurn(50, 0.3f, 46);
    hidden.moduleIndex = 1;
    QVERIFY(w().plotWindow(1)->isHidden());
    w().handleLaserScanData(hidden, true);
    toggle(act("actionRecord"), false);
    QCOMPARE(act("actionRecord")->text(), QStringLiteral("录制"));
    QVERIFY(act("actionPlay")->isEnabled());  // the connect action is not checked

    PlayList list;
    DataHeader header;
    QVERIFY(readRecording(file, list, header).ok());
    QCOMPARE(int(header.kind), 1);
    QVERIFY(qAbs(qint64(header.startTimeNs / 1000000) - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].stamp, quint64(42));
    QCOMPARE(list[1].stamp, quint64(45));
    QCOMPARE(list[2].stamp, quint64(46));
    QVERIFY(std::memcmp(list[0].points.data(), live.points.data(), live.points.size() * sizeof(ScanPoint)) == 0);
  }

  void stopBeforeAnyScanLeavesAHeaderOnly() {
    fakeAcquisition();
    answerer().arm(answerWith(path("empty.kvbag")));
    toggle(act("actionRecord"), true);
    answerer().disarm();
    QVERIFY(act("actionRecord")->isChecked());
    toggle(act("actionRecord"), false);
    QCOMPARE(QFile(path("empty.kvbag")).size(), qint64(30));
  }

  void unopenableRecordingIsReported() {
    fakeAcquisition();
    answerer().arm(answerWith(path("no-such-folder/x.kvbag")));
    toggle(act("actionRecord"), true);
    QTRY_VERIFY(answerer().answeredTexts().contains(QStringLiteral("打开文件\n打开录制文件失败！！")));
    QVERIFY(!act("actionRecord")->isChecked());
  }

  // The recording cannot start: the box names the file and the system's reason, also when a full
  // disk refuses its first bytes (that box named no file), the action is off, and no file is
  // left, not even an empty one where the header did not fit.
  void recordingThatCannotStartSaysWhyAndLeavesNoFile_data() {
    QTest::addColumn<bool>("readOnly");  // else full
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("details");
    QTest::newRow("read-only") << true << "打开文件\n打开录制文件失败！！" << "%1\nRead-only file system";
    QTest::newRow("full disk") << false << "录制\n写入录制文件失败，录制已停止：No space left on device" << "%1";
  }
  void recordingThatCannotStartSaysWhyAndLeavesNoFile() {
    QFETCH(bool, readOnly);
    QFETCH(QString, box);
    QFETCH(QString, details);
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    QVERIFY(readOnly ? small.setReadOnly(true) : small.fill());
    fakeAcquisition();
    const QString file = small.path(QStringLiteral("rec.kvbag"));
    QStringList informative;
    answerer().arm([&](QWidget *modal) {
      if (auto *shown = qobject_cast<QMessageBox *>(modal)) informative << shown->informativeText();
      answerWith(file)(modal);
    });
    toggle(act("actionRecord"), true);
    QTRY_VERIFY(answerer().answeredTexts().contains(box));
    answerer().disarm();
    QVERIFY(!act("actionRecord")->isChecked());
    QCOMPARE(informative.value(0), details.arg(QDir::toNativeSeparators(file)));
    QVERIFY(!QFileInfo::exists(file));
  }

  // The disk fills up while recording: the box names the system's reason, the action is off
  // and the file keeps its whole frames.
  void fullDiskIsToldWithTheSystemsReason() {
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    fakeAcquisition();
    const QString file = small.path(QStringLiteral("full.kvbag"));
    answerer().arm(answerWith(file));
    toggle(act("actionRecord"), true);
    QVERIFY(act("actionRecord")->isChecked());
    QVERIFY(small.fill());
    quint64 stamp = 0;
    QVERIFY(QTest::qWaitFor([&] {
      w().handleLaserScanData(halfTurn(160, 0.8f, ++stamp), true);
      return !act("actionRecord")->isChecked();
    }, 20000));
    // The box waits until the handler has returned.
    QTRY_COMPARE(answerer().answeredTexts().filter(QStringLiteral("写入录制文件失败")),
                 QStringList{"录制\n写入录制文件失败，录制已停止：No space left on device"});
    answerer().disarm();
    PlayList list;
    DataHeader header;
    QVERIFY(readRecording(file, list, header).ok());
    QVERIFY(list.size() > 0);
  }

  void playingIsRefusedWhileAcquiring() {
    fakeAcquisition();
    answerer().arm();
    toggle(act("actionPlay"), true);
    QCOMPARE(answerer().answeredTexts(), QStringList{QStringLiteral("播放\n当前雷达正在工作")});
    QVERIFY(!act("actionPlay")->isChecked());
  }

  void playbackShowsEveryScanFromTheFirst() {
    play(threeScanRecording());
    QVERIFY(act("actionPlay")->isChecked());
    QCOMPARE(act("actionPlay")->text(), QStringLiteral("暂停"));
    QCOMPARE(act("actionPlay")->toolTip(), QStringLiteral("暂停"));
    QCOMPARE(w().playListRef().size(), 3);
    QCOMPARE(playLabel(), QStringLiteral("1/3"));
    QVERIFY(w().offlineTimer() > 0);
    QVERIFY(!act("actionPreFrame")->isEnabled() && !act("actionNextFrame")->isEnabled());

    // A scan shown again must feed neither the range chart nor the statistics window.
    w().trackLocked = true;
    // The user ticks the mean display.
    menuEntry(w().menus(), {QStringLiteral("工具"), QStringLiteral("均值与标准差"), QStringLiteral("显示")})->trigger();
    QVERIFY(OrvixSettings::instance()->value(QStringLiteral("Universal/appMeanStdev")).toBool());
    QSignalSpy fed(m_window.get(), &OrvixMainWindow::lidarDataSender);
    const int expected[][2] = {{10, 1}, {20, 2}, {30, 3}, {30, 3}};
    for (const auto &step : expected) {
      w().playbackTick();
      QCOMPARE(drawnPoints(), step[0]);
      QCOMPARE(playLabel(), QStringLiteral("%1/3").arg(step[1]));
    }
    QCOMPARE(fed.count(), 3);
    QCOMPARE(w().rangeStatistics.size(), 3);

    // Paused on the last scan: previous leads somewhere, next does not.
    toggle(act("actionPlay"), false);
    QCOMPARE(act("actionPlay")->text(), QStringLiteral("播放"));
    QVERIFY(act("actionPreFrame")->isEnabled());
    QVERIFY(!act("actionNextFrame")->isEnabled());
    act("actionPreFrame")->trigger();
    QCOMPARE(playLabel(), QStringLiteral("2/3"));
    QVERIFY(act("actionNextFrame")->isEnabled());
    w().playbackTick();
    QCOMPARE(drawnPoints(), 20);
    w().playbackTick();
    QCOMPARE(fed.count(), 4);  // the step's scan once, its repeats not
    QCOMPARE(w().rangeStatistics.size(), 4);

    // A live scan ends playback's ticks and hides the position.
    w().onlidarScanDataReciver(halfTurn(5, 1.f, 7));
    QCOMPARE(w().offlineTimer(), -1);
    QVERIFY(playLabel().isEmpty());
  }

  // Played scans are seen whichever layout the user left: in the one-view layout the view that
  // draws them, with the play position in it, is brought forward; the three-view layout stays.
  void playbackIsShownInTheViewThatDrawsIt_data() {
    QTest::addColumn<int>("shown");  // the one view shown before playing, -1 for all three
    QTest::newRow("one view, first module") << 0;
    QTest::newRow("one view, second module") << 1;
    QTest::newRow("one view, third module") << 2;
    QTest::newRow("three views") << -1;
  }
  void playbackIsShownInTheViewThatDrawsIt() {
    QFETCH(int, shown);
    w().splitView = shown < 0;
    for (int i = 0; i < 3; ++i) w().plotWindows[i]->setHidden(shown >= 0 && i != shown);
    // The view of the third module shows a live scan of its own before playing.
    LaserScan live = halfTurn(40, 1.f, 9);
    live.moduleIndex = 2;
    w().onlidarScanDataReciver(live);
    play(threeScanRecording());
    w().playbackTick();
    QStringList layout;
    for (int i = 0; i < 3; ++i) layout << (w().plotWindows[i]->isHidden() ? QStringLiteral("-") : QStringLiteral("shown"));
    const QStringList expected = shown < 0 ? QStringList{"shown", "shown", "shown"} : QStringList{"shown", "-", "-"};
    QCOMPARE(layout, expected);
    QCOMPARE(drawnPoints(), 10);
    QCOMPARE(playLabel(), QStringLiteral("1/3"));
  }

  void jumpShowsTheChosenFrameAtTheNextTick() {
    play(threeScanRecording());
    w().playbackTick();
    w().playbackTick();
    toggle(act("actionPlay"), false);
    QString title, label;
    int minimum = -1, maximum = -1;
    answerer().arm([&](QWidget *modal) {
      auto *input = qobject_cast<QInputDialog *>(modal);
      if (!input) return;
      title = input->windowTitle();
      label = input->labelText();
      minimum = input->intMinimum();
      maximum = input->intMaximum();
      input->setIntValue(0);
      input->accept();
    });
    act("actionSetFrame")->trigger();
    answerer().disarm();
    QCOMPARE(title, QStringLiteral("帧数"));
    QCOMPARE(label, QStringLiteral("跳转到帧数:"));
    QCOMPARE(minimum, 0);
    QCOMPARE(maximum, 2);
    w().playbackTick();
    QCOMPARE(drawnPoints(), 10);
    QCOMPARE(playLabel(), QStringLiteral("1/3"));
  }

  void playingAgainOffersAnotherFile() {
    const QString file = threeScanRecording();
    play(file);
    w().playbackTick();
    w().playbackTick();
    QCOMPARE(playLabel(), QStringLiteral("2/3"));
    toggle(act("actionPlay"), false);
    answerer().arm(answerWith(QString(), QMessageBox::No));
    toggle(act("actionPlay"), true);
    answerer().disarm();
    QCOMPARE(answerer().answeredTexts().last(), QStringLiteral("播放文件\n播放文件(%1)存在，是否换播放文件?").arg(file));
    QCOMPARE(playLabel(), QStringLiteral("1/3"));  // the same file, from its beginning
    QCOMPARE(w().playbackCursor().position(), 0);
  }

  void loadFailuresAreShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("recording is a folder") << "folder.kvbag" << "打开文件\n打开播放文件失败！！";
    QTest::newRow("debug text is a folder") << "folder.txt" << "打开文件\n打开播放文件失败！！";
    QTest::newRow("not a bag") << "text.bag" << "打开数据包错误\n";
    QTest::newRow("bag without laser scans") << "empty.bag" << "ROS数据包\n无激光数据！！";
  }
  void loadFailuresAreShown() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString file = path(name);
    if (name.startsWith(QLatin1String("folder"))) QVERIFY(QDir().mkpath(file));
    if (name == QLatin1String("text.bag")) QVERIFY(records_test::writeRecording(file, {}));
    if (name == QLatin1String("empty.bag")) QVERIFY(rosbagfix::writeBag(file, {}).isEmpty());
    const QString earlier = threeScanRecording();
    play(earlier);
    toggle(act("actionPlay"), false);
    // The file to play is already chosen: keep it when asked.
    w().currentFileName = file;
    answerer().arm(answerWith(QString(), QMessageBox::No));
    toggle(act("actionPlay"), true);
    answerer().disarm();
    QVERIFY(!act("actionPlay")->isChecked());
    const QStringList texts = answerer().answeredTexts();
    QVERIFY2(texts.size() >= 2 && texts.last().startsWith(shown) && texts[texts.size() - 2].startsWith("播放文件\n"),
             qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(w().playListRef().size(), 3);  // the list before stays
    QDir(file).removeRecursively();
  }

  // A recording or CLF file that stops part way plays the scans before the damage and says,
  // as a damaged bag does, where it stopped, why and how many scans were loaded, in a box that
  // names the kind of file. Fault: every such box was titled as a bag's.
  void fileStoppedPartWayIsSaid_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scans");
    QTest::addColumn<QString>("shown");
    QTest::newRow("recording with stray bytes after its last frame")
        << "stray.kvbag" << 3
        << "读取记录文件出错\n播放文件在第 4 帧（第 %1 字节处）停止读取：文件在帧内结束（文件不完整）\n此前的 3 帧扫描已载入。";
    QTest::newRow("recording with its second frame damaged")
        << "second.kvbag" << 1
        << "读取记录文件出错\n播放文件在第 2 帧（第 %1 字节处）停止读取：压缩数据无法解压（zlib 错误码 -3）\n此前的 1 帧扫描已载入。";
    QTest::newRow("CLF with an odometry record")
        << "odom.clf" << 2 << "读取 CLF 文件出错\n播放文件在第 %1 字节处停止读取：“ODOM”不是 FLASER 记录\n此前的 2 帧扫描已载入。";
  }
  void fileStoppedPartWayIsSaid() {
    QFETCH(QString, name);
    QFETCH(int, scans);
    QFETCH(QString, shown);
    const QString file = path(name);
    QByteArray bytes;
    int at = 0;
    if (name.endsWith(QLatin1String(".clf"))) {
      bytes = "FLASER 2 0.0 1.0 10 0.1 1.1 20 77\nFLASER 2 0.0 1.0 10 0.1 1.1 20 78\n";
      at = bytes.size();
      bytes += "ODOM 1 2 3\nFLASER 2 0.0 1.0 10 0.1 1.1 20 79\n";
    } else {
      QVERIFY(records_test::writeRecording(file, {halfTurn(10, 0.5f, 1), halfTurn(20, 0.6f, 2), halfTurn(30, 0.7f, 3)}));
      QFile written(file);
      QVERIFY(written.open(QIODevice::ReadOnly));
      bytes = written.readAll();
      if (name == QLatin1String("stray.kvbag")) {
        at = bytes.size();
        bytes += "ZZ\"3D";
      } else {
        const uint32_t firstData = qFromLittleEndian<quint32>(bytes.constData() + 34);
        at = 30 + 8 + int(firstData);
        bytes[at + 12] = char(bytes[at + 12] ^ 0xFF);
      }
    }
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
    out.close();
    play(file);
    QVERIFY(act("actionPlay")->isChecked());
    QCOMPARE(w().playListRef().size(), scans);
    QCOMPARE(playLabel(), QStringLiteral("1/%1").arg(scans));
    QCOMPARE(answerer().answeredTexts().last(), shown.arg(at));
  }

  void bagWithTwoTopicsPlaysTheFirstWhenTheChoiceIsCancelled() {
    const QString file = path("two.bag");
    std::vector<rosbagfix::BagMessage> messages;
    for (uint32_t i = 0; i < 2; ++i) {
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/front"), rosbagfix::laserScan(40, 1 + i)));
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/rear"), rosbagfix::laserScan(8, 1 + i, 5)));
    }
    QVERIFY(rosbagfix::writeBag(file, messages).isEmpty());
    QStringList offered;
    answerer().arm([&](QWidget *modal) {
      if (auto *input = qobject_cast<QInputDialog *>(modal)) {
        offered = input->comboBoxItems();
        input->reject();
      } else {
        answerWith(file)(modal);
      }
    });
    toggle(act("actionPlay"), true);
    answerer().disarm();
    QCOMPARE(offered, (QStringList{QStringLiteral("/front"), QStringLiteral("/rear")}));
    QCOMPARE(w().playListRef().size(), 2);
    QCOMPARE(int(w().playListRef()[0].points.size()), 40);
  }

  // A file that yields no scan says so, and still counts as played.
  void fileWithoutScansSaysSo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");  // %1: the file
    QTest::newRow("debug text without a whole scan") << "short.txt" << "播放文件\n文件(%1)中没有可播放的扫描！！";
    // Its first bytes read as a frame of sizes no recording has.
    QTest::newRow("a bag named as a recording") << "x.bag.kvbag" << "读取记录文件出错\n播放文件在第 1 帧（第 30 字节处）停止读取：";
  }
  void fileWithoutScansSaysSo() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString file = path(name);
    if (name.endsWith(QLatin1String(".txt"))) QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    else QVERIFY(rosbagfix::writeBag(file, {rosbagfix::laserMessage(QStringLiteral("/scan"), rosbagfix::laserScan(40, 1))}).isEmpty());
    play(file);
    QVERIFY2(answerer().answeredTexts().last().startsWith(shown.arg(file)), qPrintable(answerer().answeredTexts().last()));
    QVERIFY(act("actionPlay")->isChecked());
    QVERIFY(w().playListRef().isEmpty());
    QCOMPARE(w().offlineTimer(), -1);
  }

  // The failure box of a bag damaged part way runs an event loop in which the playback timer
  // ticks: by then the cursor must have followed the new, shorter list.
  void bagFailingPartWayWhilePlayingKeepsTheCursorOnTheNewList() {
    std::vector<rosbagfix::BagMessage> fifteen, broken;
    for (uint32_t i = 0; i < 15; ++i) fifteen.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), rosbagfix::laserScan(40, 1 + i)));
    for (uint32_t i = 0; i < 8; ++i) broken.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), rosbagfix::laserScan(30, 1 + i)));
    // The sixth message: a std_msgs/String, which python3-rosbag puts on the LaserScan connection.
    broken.insert(broken.begin() + 5, {QStringLiteral("/scan"), QStringLiteral("std_msgs/String"), 6, 0,
                                       rosbagfix::serializeString("not a scan")});
    QVERIFY(rosbagfix::writeBag(path("fifteen.bag"), fifteen).isEmpty());
    QVERIFY(rosbagfix::writeBag(path("broken.bag"), broken).isEmpty());

    play(path("fifteen.bag"));
    QCOMPARE(w().playListRef().size(), 15);
    for (int i = 0; i < 12; ++i) w().playbackTick();
    QVERIFY(w().playbackCursor().position() >= 11);
    // Play again: the first press pauses, the second loads another file.
    toggle(act("actionPlay"), false);
    QString labelInTheBox;
    int pointsInTheBox = -1;
    const ModalAnswerer::Answer chooseBroken = answerWith(path("broken.bag"));
    TimerTicks playbackTicks(m_window.get(), [this] { return w().offlineTimer(); });
    bool tickedBehindTheBox = false;
    answerer().arm([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      if (box && box->windowTitle() == QStringLiteral("打开数据包错误")) {
        // The playback timer ticks a few times behind the box.
        const int ticksAtBox = playbackTicks.count();
        tickedBehindTheBox = QTest::qWaitFor([&] { return playbackTicks.count() >= ticksAtBox + 3; }, 30000);
        labelInTheBox = playLabel();
        pointsInTheBox = drawnPoints();
      }
      chooseBroken(modal);
    });
    toggle(act("actionPlay"), true);
    answerer().disarm();
    QVERIFY(tickedBehindTheBox);
    QVERIFY(act("actionPlay")->isChecked());
    QCOMPARE(w().playListRef().size(), 5);
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-5]/5$")).match(labelInTheBox).hasMatch(), qPrintable(labelInTheBox));
    QCOMPARE(pointsInTheBox, 30);  // a scan of the new list
    QVERIFY2(answerer().answeredTexts().last().contains(QStringLiteral("此前的 5 帧扫描已载入")),
             qPrintable(answerer().answeredTexts().last()));
    w().playbackTick();
    QVERIFY(w().playbackCursor().position() < 5);
  }

  void withNothingLoadedTheViewUnderThePointerShowsItsLastLiveScan() {
    w().plotWindows[1]->show();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    for (int m = 0; m < 2; ++m) {
      LaserScan scan = halfTurn(10 + m, 1.f, uint64_t(100 + m));
      scan.moduleIndex = uint8_t(m);
      w().onlidarScanDataReciver(scan);
    }
    PlotWindow *second = w().plotWindows[1];
    QCursor::setPos(second->mapToGlobal(second->rect().center()));
    w().playbackTick();
    QCOMPARE(w().lastScan.stamp, quint64(101));
    QCursor::setPos(w().mapToGlobal(QPoint(-50, -50)));
    w().playbackTick();
    QCOMPARE(w().lastScan.stamp, quint64(100));
  }

  void droppedRecordingLoadsNothing() {
    const QString file = threeScanRecording();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(w().playListRef().isEmpty());
  }
};

QTEST_MAIN(TestMainWindowRecords)
#include "test_main_window_records.moc"
