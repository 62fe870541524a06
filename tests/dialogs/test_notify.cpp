#include "notify.h"
#include "event_waits.h"
#include "notify_manager.h"
#include "screenshot.h"
#include "test_environment.h"
#include "url_catcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QUrl>

namespace {

const QString kMessageIcon = QStringLiteral(":/resources/images/message.png");
const QString kTitle = QStringLiteral("新消息");

QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QPoint expectedSlot(int index) {
  const QRect a = availableArea();
  return QPoint(a.left() + a.width() - 1 - 310, a.top() + a.height() - 1 - 70 - 80 * index);
}

QStringList bodies(const QList<NotifyManager::NotifyRecord> &records) {
  QStringList texts;
  for (const auto &record : records) texts << record.body;
  return texts;
}

// Fills the screen with six toasts whose bodies are "a".."f" (or 'x' where given).
void fillScreen(NotifyManager &manager, int withBodyX = 0) {
  for (int i = 0; i < 6; ++i)
    manager.notify(kTitle, i < withBodyX ? QStringLiteral("X") : QString(QChar('a' + i)), kMessageIcon, QString(), -1);
}

}  // namespace

class TestNotify : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void cleanup() {
    // Let deferred deletes of the toasts run before the next case counts windows.
    QTest::qWait(1);
  }

  void sameNotification_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("otherId");
    QTest::addColumn<QString>("otherBody");
    QTest::addColumn<bool>("same");
    QTest::newRow("same id, other body") << 21 << "正在重新连接雷达......" << 21 << "自动连接成功." << true;
    QTest::newRow("other id, same body") << 3 << "包类型出错" << 4 << "包类型出错" << false;
    QTest::newRow("no id, same body as an id'd toast") << -1 << "包头错误" << 2 << "包头错误" << true;
    QTest::newRow("id'd request, same body as no-id toast") << 2 << "包头错误" << -1 << "包头错误" << true;
    QTest::newRow("no id, other body") << -1 << "包头错误" << 2 << "数据丢失" << false;
    QTest::newRow("body compare is case-sensitive") << -1 << "Sensor" << -1 << "sensor" << false;
  }
  void sameNotification() {
    QFETCH(int, id);
    QFETCH(QString, body);
    QFETCH(int, otherId);
    QFETCH(QString, otherBody);
    QFETCH(bool, same);
    QCOMPARE(NotifyManager::isSameNotification(id, body, otherId, otherBody), same);
  }

  // While six toasts are on screen, requests wait; equal ones are bounded by those already
  // waiting and those already shown.
  void duplicatesWhileTheScreenIsFull_data() {
    QTest::addColumn<int>("shownWithBodyX");
    QTest::addColumn<int>("waitingX");
    QTest::newRow("none shown: three wait, the fourth is dropped") << 0 << 3;
    QTest::newRow("one shown: three wait") << 1 << 3;
    QTest::newRow("two shown: only the first waits") << 2 << 1;
  }
  void duplicatesWhileTheScreenIsFull() {
    QFETCH(int, shownWithBodyX);
    QFETCH(int, waitingX);
    NotifyManager manager;
    fillScreen(manager, shownWithBodyX);
    QCOMPARE(manager.shownNotifies().size(), 6);
    QVERIFY(manager.queuedRecords().isEmpty());
    for (int i = 0; i < 5; ++i) manager.notify(kTitle, QStringLiteral("X"), kMessageIcon, QString(), -1);
    manager.notify(kTitle, QStringLiteral("Y"), kMessageIcon, QString(), -1);
    QStringList expected;
    for (int i = 0; i < waitingX; ++i) expected << QStringLiteral("X");
    expected << QStringLiteral("Y");
    QCOMPARE(bodies(manager.queuedRecords()), expected);
  }

  void duplicatesByIdWhileTheScreenIsFull() {
    NotifyManager manager;
    fillScreen(manager);
    const QStringList states{"s1", "s2", "s3", "s4"};
    for (const QString &body : states) manager.notify(kTitle, body, kMessageIcon, QString(), 21);
    manager.notify(kTitle, QStringLiteral("s1"), kMessageIcon, QString(), 22);
    QCOMPARE(bodies(manager.queuedRecords()), (QStringList{"s1", "s2", "s3", "s1"}));
    // A request without id is compared by body with every waiting record, whatever its id.
    manager.notify(kTitle, QStringLiteral("s1"), kMessageIcon, QString(), -1);
    QCOMPARE(bodies(manager.queuedRecords()), (QStringList{"s1", "s2", "s3", "s1", "s1"}));
    manager.notify(kTitle, QStringLiteral("s1"), kMessageIcon, QString(), -1);
    QCOMPARE(bodies(manager.queuedRecords()), (QStringList{"s1", "s2", "s3", "s1", "s1"}));
  }

  void belowAFullScreenEveryRequestShows() {
    NotifyManager manager;
    for (int i = 0; i < 4; ++i) manager.notify(kTitle, QStringLiteral("X"), kMessageIcon, QString(), -1);
    QCOMPARE(manager.shownNotifies().size(), 4);
    QVERIFY(manager.queuedRecords().isEmpty());
  }

  // Slots hang from the last pixel row and column of the available area, wherever it lies.
  void slotPositions_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("full HD, task bar below") << QRect(0, 0, 1920, 1040) << 0 << QPoint(1609, 969);
    QTest::newRow("full HD, top slot") << QRect(0, 0, 1920, 1040) << 5 << QPoint(1609, 569);
    QTest::newRow("task bar above") << QRect(0, 40, 1920, 1040) << 1 << QPoint(1609, 929);
    QTest::newRow("primary screen right of another") << QRect(1920, 0, 1280, 984) << 2 << QPoint(2889, 753);
  }
  void slotPositions() {
    QFETCH(QRect, available);
    QFETCH(int, index);
    QFETCH(QPoint, topLeft);
    QCOMPARE(NotifyManager::slotPosition(available, index), topLeft);
  }

  void stackingAndTheSeventhWaitsForTheSlide() {
    NotifyManager manager;
    for (int i = 0; i < 7; ++i)
      manager.notify(kTitle, QStringLiteral("toast %1").arg(i), kMessageIcon, QString(), -1);
    const QList<Notify *> shown = manager.shownNotifies();
    QCOMPARE(shown.size(), 6);
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(shown[i]->body(), QStringLiteral("toast %1").arg(i));
      QCOMPARE(shown[i]->pos(), expectedSlot(i));
      QCOMPARE(shown[i]->size(), QSize(300, 60));
      QVERIFY(shown[i]->isVisible());
    }
    QCOMPARE(bodies(manager.queuedRecords()), QStringList{"toast 6"});

    // The close button drops the lowest toast at once, without a fade.
    QPointer<Notify> lowest = shown[0];
    QTest::mouseClick(lowest->findChild<QPushButton *>(QStringLiteral("notify-close-btn")), Qt::LeftButton);
    QCOMPARE(manager.shownNotifies().size(), 5);
    QCOMPARE(manager.shownNotifies().first()->body(), QStringLiteral("toast 1"));
    // The waiting toast enters only once the others have slid down (300 ms).
    QCOMPARE(manager.queuedRecords().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(lowest.isNull(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(manager.shownNotifies().size(), 6, 2000);
    QVERIFY(manager.queuedRecords().isEmpty());
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(manager.shownNotifies()[i]->body(), QStringLiteral("toast %1").arg(i + 1));
      QTRY_COMPARE_WITH_TIMEOUT(manager.shownNotifies()[i]->pos(), expectedSlot(i), 1000);
    }
  }

  void fadesInStaysAndFadesOut() {
    NotifyManager manager;
    manager.setDisplayTime(400);
    manager.notify(kTitle, QStringLiteral("正在检测精度中......"), kMessageIcon, QString(), -1);
    QPointer<Notify> toast = manager.shownNotifies().value(0);
    QVERIFY(toast);
    QVERIFY(toast->windowOpacity() < 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 1000);
    QVERIFY(toast->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(manager.shownNotifies().isEmpty(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 1000);
  }

  void leftClickFadesOutAndOpensTheUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("no url") << QString();
    QTest::newRow("with url") << QStringLiteral("scanvale-test:release/0.3.11");
  }
  void leftClickFadesOutAndOpensTheUrl() {
    QFETCH(QString, url);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("scanvale-test"), &catcher, "open");
    NotifyManager manager;
    manager.notify(kTitle, QStringLiteral("新版本"), kMessageIcon, url, -1);
    QPointer<Notify> toast = manager.shownNotifies().value(0);
    QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 1000);

    // A right click does nothing; presses on the labels reach the toast.
    QLabel *body = toast->findChild<QLabel *>(QStringLiteral("notify-body"));
    QTest::mouseClick(body, Qt::RightButton);
    // A press that counted would have begun the fade at once (a running animation, child of the
    // toast) and opened the url; anything it queued has been handled too.
    QVERIFY(deliverQueuedEvents(this));
    for (QPropertyAnimation *animation : toast->findChildren<QPropertyAnimation *>())
      QVERIFY(animation->state() != QAbstractAnimation::Running);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->windowOpacity(), 1.0);
    QVERIFY(catcher.opened.isEmpty());

    QTest::mouseClick(body, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(manager.shownNotifies().isEmpty(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 1000);
    QCOMPARE(catcher.opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
    QDesktopServices::unsetUrlHandler(QStringLiteral("scanvale-test"));
  }

  void toastLayout() {
    NotifyManager manager;
    const QString longBody =
        QStringLiteral("获取雷达信息出错，请接入雷达，重新获取中．．．获取雷达信息出错，请接入雷达，重新获取中．．．");
    manager.notify(kTitle, longBody, kMessageIcon, QString(), -1);
    manager.notify(kTitle, QStringLiteral("short"), QStringLiteral(":/resources/images/no-such-icon.png"), QString(), 20);
    Notify *toast = manager.shownNotifies()[0];
    QCOMPARE(toast->windowFlags() & (Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));

    auto *background = toast->findChild<QLabel *>(QStringLiteral("notify-background"));
    QCOMPARE(background->geometry(), QRect(0, 0, 300, 60));
    auto *close = toast->findChild<QPushButton *>(QStringLiteral("notify-close-btn"));
    QCOMPARE(close->geometry(), QRect(276, 0, 24, 24));
    QCOMPARE(close->text(), QStringLiteral("×"));
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("notify-title"))->text(), kTitle);

    // The body is cut to one line with an ellipsis; the full text stays the duplicate key.
    auto *body = toast->findChild<QLabel *>(QStringLiteral("notify-body"));
    QCOMPARE(body->font().pixelSize(), 12);
    QVERIFY(body->text().endsWith(QChar(0x2026)));
    QVERIFY(body->text().size() < longBody.size());
    QVERIFY(longBody.startsWith(body->text().chopped(1)));
    QVERIFY(body->fontMetrics().horizontalAdvance(body->text()) <= body->width() - 5);
    QCOMPARE(toast->body(), longBody);

    auto iconOf = [](Notify *n) {
      for (QLabel *label : n->findChildren<QLabel *>())
        if (label->objectName().isEmpty()) return label;
      return static_cast<QLabel *>(nullptr);
    };
    QCOMPARE(iconOf(toast)->pixmap(Qt::ReturnByValue).size(), QSize(30, 30));
    // An icon that does not load leaves the icon area empty and the rest of the toast intact.
    Notify *second = manager.shownNotifies()[1];
    QVERIFY(iconOf(second)->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(second->findChild<QLabel *>(QStringLiteral("notify-body"))->text(), QStringLiteral("short"));

    // A title too long for its line is cut the same way, and leaves the body's width alone.
    const QString longTitle = QStringLiteral("数据未写入表 ") + QString(40, QLatin1Char('T'));
    manager.notify(longTitle, QStringLiteral("no such table"), kMessageIcon, QString(), -1);
    Notify *third = manager.shownNotifies()[2];
    auto *title = third->findChild<QLabel *>(QStringLiteral("notify-title"));
    QVERIFY(title->text().endsWith(QChar(0x2026)));
    QVERIFY(longTitle.startsWith(title->text().chopped(1)));
    QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width() - 5);
    QVERIFY(title->geometry().right() < third->width());
    QCOMPARE(third->findChild<QLabel *>(QStringLiteral("notify-body"))->width(), body->width());

    QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 1000);
    screenshot::save(screenshot::grabWidget(toast), QStringLiteral("notify_offscreen"));
  }

  // The program's start-up failures end in a line break; shown in the one-line body it would
  // push the text out of the label's top.
  void bodyWithLineBreaksShowsOnOneLine_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing break") << QStringLiteral("打开串口失败！！！\n") << QStringLiteral("打开串口失败！！！");
    QTest::newRow("inner break") << QStringLiteral("Sensor异常\r\n通讯异常\r\n") << QStringLiteral("Sensor异常 通讯异常");
  }
  void bodyWithLineBreaksShowsOnOneLine() {
    QFETCH(QString, body);
    QFETCH(QString, shown);
    NotifyManager manager;
    manager.notify(kTitle, body, kMessageIcon, QString(), -1);
    Notify *toast = manager.shownNotifies().value(0);
    QVERIFY(toast);
    auto *label = toast->findChild<QLabel *>(QStringLiteral("notify-body"));
    QCOMPARE(label->text(), shown);
    QCOMPARE(toast->body(), body);  // the duplicate rule still compares the text as posted
  }

  // Texts asked to be shown whole (a file's name is what the user looks for): every character
  // on the labels, on as many lines as they take, each line within its label, the toast as high
  // as they make it; the toast above keeps the usual gap, and slides down to the lowest slot
  // when the tall one goes. A one-line toast beside it is cut as always.
  void wholeTextsWrapAndTheToastsStackByTheirHeights() {
    NotifyManager manager;
    const QString title = QStringLiteral("数据库文件已移到 archived-2024-05-01-morning-shift-line-3.db");
    const QString body = QStringLiteral("数据继续写入新的 laserData.db\n它最后的数据未能并入（database or disk is full），"
                                        "保存在它旁边的 archived-2024-05-01-morning-shift-line-3.db-wal");
    manager.notify(title, body, kMessageIcon, QString(), -1, NotifyManager::Lines::Whole);
    manager.notify(kTitle, body, kMessageIcon, QString(), 7);
    QCOMPARE(manager.shownNotifies().size(), 2);
    QPointer<Notify> tall = manager.shownNotifies()[0];
    Notify *above = manager.shownNotifies()[1];
    QTRY_COMPARE_WITH_TIMEOUT(tall->windowOpacity(), 1.0, 1000);

    const auto letters = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    auto *titleLabel = tall->findChild<QLabel *>(QStringLiteral("notify-title"));
    auto *bodyLabel = tall->findChild<QLabel *>(QStringLiteral("notify-body"));
    QCOMPARE(letters(titleLabel->text()), letters(title));
    QCOMPARE(letters(bodyLabel->text()), letters(body));
    QVERIFY(titleLabel->text().count(QLatin1Char('\n')) >= 1);
    QVERIFY(bodyLabel->text().count(QLatin1Char('\n')) >= 2);
    for (QLabel *label : {titleLabel, bodyLabel}) {
      for (const QString &line : label->text().split(QLatin1Char('\n')))
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->width() - 5, qPrintable(line));
      // Nothing cut at the top or bottom, nor past the toast's frame.
      QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(label->text()));
      QVERIFY(label->geometry().bottom() < tall->height());
    }
    QVERIFY(titleLabel->geometry().bottom() <= bodyLabel->geometry().top());
    QVERIFY(tall->height() > 60);
    QCOMPARE(tall->width(), 300);
    QCOMPARE(tall->pos(), expectedSlot(0) - QPoint(0, tall->height() - 60));

    QCOMPARE(above->size(), QSize(300, 60));
    QVERIFY(above->findChild<QLabel *>(QStringLiteral("notify-body"))->text().endsWith(QChar(0x2026)));
    QCOMPARE(above->pos(), QPoint(tall->x(), tall->y() - 20 - 60));
    screenshot::save(screenshot::grabWidget(tall), QStringLiteral("notify_whole_offscreen"));

    QTest::mouseClick(tall->findChild<QPushButton *>(QStringLiteral("notify-close-btn")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tall.isNull(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(above->pos(), expectedSlot(0), 1000);
  }

  void destroyingTheManagerClosesItsToasts() {
    QPointer<Notify> toast;
    {
      NotifyManager manager;
      manager.notify(kTitle, QStringLiteral("离线"), kMessageIcon, QString(), -1);
      toast = manager.shownNotifies().value(0);
      QVERIFY(toast);
    }
    QVERIFY(toast.isNull());
  }
};

QTEST_MAIN(TestNotify)
#include "test_notify.moc"
