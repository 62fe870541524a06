// What a person sees of the toasts and the busy box, grabbed from a real X server.
#include "notify.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Share of pixels in 'rect' of 'image' that are near white.
double whiteShare(const QImage &image, const QRect &rect) {
  int white = 0;
  int total = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x, ++total) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 235 && c.green() > 235 && c.blue() > 235) ++white;
    }
  return total ? double(white) / total : 0.0;
}

// Whether 'rect' holds a pixel close to 'colour' (the icons' fill).
bool holdsColour(const QImage &image, const QRect &rect, const QColor &colour) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - colour.red()) < 20 && qAbs(c.green() - colour.green()) < 20 &&
          qAbs(c.blue() - colour.blue()) < 20)
        return true;
    }
  return false;
}

}  // namespace

class TestDialogsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void toastsInTheCorner() {
    NotifyManager manager;
    const QString title = QStringLiteral("新消息");
    manager.notify(title, QStringLiteral("正在重新连接雷达......"), QStringLiteral(":/resources/images/message.png"),
                   QString(), 21);
    manager.notify(title, QStringLiteral("自动连接成功."), QStringLiteral(":/resources/images/message_info.png"),
                   QString(), 20);
    manager.notify(title,
                   QStringLiteral("自动重新连接雷达失败(请检查雷达连接）， 重新尝试中...请检查串口线和电源是否接好"),
                   QStringLiteral(":/resources/images/message.png"), QString(), 19);
    const QList<Notify *> shown = manager.shownNotifies();
    QCOMPARE(shown.size(), 3);
    for (Notify *toast : shown) {
      QVERIFY(QTest::qWaitForWindowExposed(toast));
      QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 2000);
    }

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect area(available.right() - 330, available.bottom() - 70 - 80 * 2 - 20, 330, 80 * 3 + 20 + 10);
    // The toasts paint their present state ahead of the grab: nothing left to settle.
    const QImage image = screenshot::grabScreenArea(area);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("toasts")).isEmpty());

    for (int i = 0; i < 3; ++i) {
      const QRect toast(shown[i]->geometry().translated(-area.topLeft()));
      // White card, with the icon's colour in the icon column.
      QVERIFY2(whiteShare(image, toast.adjusted(60, 8, -30, -8)) > 0.6, qPrintable(QString::number(i)));
      const QColor fill = i == 1 ? QColor(0x2A, 0x7F, 0xD4) : QColor(0xE8, 0x8A, 0x1A);
      QVERIFY2(holdsColour(image, QRect(toast.left() + 5, toast.top() + 10, 40, 40), fill), qPrintable(QString::number(i)));
    }
  }

  void busyBoxOverItsWindow() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("scanvale"));
    window.setStyleSheet(QStringLiteral("background: #2b3a4a; color: #d0d8e0"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("     [待机] 型号: RV7")));
    auto *log = new QPlainTextEdit;
    log->setPlainText(QStringLiteral("RV7 /dev/ttyUSB0 230400\n"));
    layout->addWidget(log);
    window.setGeometry(200, 150, 900, 560);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    OrvixScanDialog box(&window);
    box.showBusy(QStringLiteral("正在连接雷达 ......"), true);
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(QApplication::activeModalWidget(), &box);
    // Grab the window's area as it stands: raising the window for the grab would cover the box.
    const QRect frame = window.frameGeometry();
    const QImage image = screenshot::grabScreenArea(frame);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("busy_box_over_window")).isEmpty());

    // The box is centred over the window and painted white; the window around it stays dark.
    const QRect boxArea = box.frameGeometry().translated(-window.frameGeometry().topLeft());
    QVERIFY2(window.frameGeometry().contains(box.frameGeometry()), "the box lies over its window");
    QVERIFY(whiteShare(image, boxArea.adjusted(4, 4, -4, -4)) > 0.5);
    QVERIFY(whiteShare(image, QRect(10, 60, 100, 100)) < 0.1);
  }
};

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // The program asks for "Microsoft YaHei"; here the installed CJK font stands in for it.
  QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
  QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 9));
  TestDialogsScreen test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs_screen.moc"
