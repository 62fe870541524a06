#include "orvix_scan_dialog.h"
#include "test_environment.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// The window the box is modal over, shown.
bool showOwner(QWidget &window) {
  window.resize(800, 500);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

QLabel *label(OrvixScanDialog &box) { return box.findChild<QLabel *>(QStringLiteral("label")); }
QProgressBar *bar(OrvixScanDialog &box) { return box.findChild<QProgressBar *>(QStringLiteral("progressBar")); }

}  // namespace

class TestScanDialog : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void form() {
    QWidget parent;
    OrvixScanDialog box(&parent);
    QCOMPARE(box.objectName(), QStringLiteral("Connecting"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Connecting"));
    QCOMPARE(box.size(), QSize(345, 76));
    QCOMPARE(box.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
    QCOMPARE(box.styleSheet(), QStringLiteral("background:white; color:rgb(0,0,0)"));
    QVERIFY(box.findChild<QGridLayout *>(QStringLiteral("gridLayout")));
    QVERIFY(box.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout")));
    QCOMPARE(label(box)->text(), QStringLiteral("正在连接雷达 ......"));
    QCOMPARE(label(box)->alignment(), Qt::AlignCenter);
    QCOMPARE(bar(box)->maximum(), 0);
    QCOMPARE(bar(box)->minimum(), 0);

    box.setText(QStringLiteral("正在保存零位角度......"));
    QCOMPARE(label(box)->text(), QStringLiteral("正在保存零位角度......"));
    // The maximum goes first, so that a value above the old maximum is not clamped away.
    box.setProgress(100, 40);
    QCOMPARE(bar(box)->maximum(), 100);
    QCOMPARE(bar(box)->value(), 40);
    box.setProgress(0, -1);
    QCOMPARE(bar(box)->maximum(), 0);
  }

  void languageChangeRestoresTheDefaultTexts() {
    OrvixScanDialog box;
    box.setText(QStringLiteral("正在重新连接雷达......"));
    // The shipped English catalogue, as the program loads it.
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    QCoreApplication::processEvents();
    QCOMPARE(label(box)->text(), QStringLiteral("Connecting to lidar ......"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Dialog"));
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    QCOMPARE(label(box)->text(), QStringLiteral("正在连接雷达 ......"));
  }

  // The connect step wants a modal box. Making a shown window modal has no effect in Qt, so
  // the box takes its modality before it is shown, also when a reconnection left it visible
  // and non-modal.
  void busyBoxIsModalWhenShownModal() {
    QWidget window;
    QVERIFY(showOwner(window));
    OrvixScanDialog box(&window);
    box.setProgress(100, 10);

    box.showBusy(QStringLiteral("正在连接雷达 ......"), true);
    QVERIFY(box.isVisible());
    QVERIFY(box.isModal());
    QCOMPARE(QApplication::activeModalWidget(), &box);
    QCOMPARE(bar(box)->maximum(), 0);
    QCOMPARE(bar(box)->value(), -1);
    box.hide();
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));

    // A reconnection shows it non-modal; the next connect step must still block the window.
    box.showBusy(QStringLiteral("正在重新连接雷达......"), false);
    QVERIFY(box.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));
    box.showBusy(QStringLiteral("正在连接雷达 ......"), true);
    QVERIFY(box.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), &box);
    QCOMPARE(label(box)->text(), QStringLiteral("正在连接雷达 ......"));

    // Same modality while visible: only the text changes.
    box.showBusy(QStringLiteral("自动连接成功."), true);
    QCOMPARE(QApplication::activeModalWidget(), &box);
    QCOMPARE(label(box)->text(), QStringLiteral("自动连接成功."));
    box.hide();
  }

  // Only the owner hides the box: Escape, which would reject a dialog, leaves it up and modal.
  void escapeDoesNotDismissTheBusyBox() {
    QWidget window;
    QVERIFY(showOwner(window));
    OrvixScanDialog box(&window);
    QSignalSpy finished(&box, &QDialog::finished);
    box.showBusy(QStringLiteral("正在连接雷达 ......"), true);
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(box.findChild<QProgressBar *>(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(box.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), &box);
    QCOMPARE(finished.count(), 0);
    box.hide();
    QVERIFY(!box.isVisible());
  }
};


QTEST_MAIN(TestScanDialog)
#include "test_scan_dialog.moc"
