// The screenshot tool offscreen, with a grab image put in place of the X server's: the
// selection's rules, drawing and moving it with the mouse, the dimmed picture, and every way of
// saving (or refusing to save) it.
#include "modal_answerer.h"
#include "mouse_events.h"
#include "screen_widget.h"
#include "test_environment.h"
#include "view_test_main.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A desktop of the given logical size whose every pixel tells where it is: red = x, green = y
// (both modulo 256, in device pixels), blue 200.
QImage patternDesktop(const QSize &logical, qreal ratio) {
  QImage image(logical * ratio, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 200));
  image.setDevicePixelRatio(ratio);
  return image;
}

void select(QWidget *tool, const QPoint &from, const QPoint &to) {
  pressAt(tool, from);
  dragTo(tool, to);
  releaseAt(tool, to);
}

void rightDrag(QWidget *tool, const QPoint &from, const QPoint &to) {
  sendMouse(tool, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
  sendMouse(tool, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
  sendMouse(tool, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
}

QRect areaOf(const ScreenWidget &tool) { return tool.area().rect(); }

QStringList pngsIn(const QString &folder) { return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name); }

}  // namespace

class TestScreenWidget : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<ScreenWidget> m_tool;
  qreal m_ratio = 1.0;
  QString m_picked;  // what the save dialog answers
  int m_dialogs = 0;

  QString folder() const { return m_folder->path(); }
  QAction *menuEntry(int index) { return m_tool->contextMenu()->actions().value(index); }

  void showTool(qreal ratio = 1.0) {
    m_ratio = ratio;
    m_tool->setGrabber([this](const QSize &size) { return patternDesktop(size, m_ratio); });
    m_tool->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tool.get()));
  }

 private slots:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_tool = std::make_unique<ScreenWidget>();
    m_tool->setSaveFolder(folder());
    m_picked.clear();
    m_dialogs = 0;
    m_tool->setFileNameProvider([this](QWidget *, const QString &proposed) {
      ++m_dialogs;
      // The proposal is a time-stamped name without a folder.
      if (!QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.png$")).match(proposed).hasMatch())
        qWarning("unexpected proposal %s", qPrintable(proposed));
      return m_picked;
    });
  }
  void cleanup() {
    m_tool.reset();
    m_folder.reset();
  }

  void selectionRules_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<QRect>("moved");  // x, y, w, h after the move, on an 800 x 600 desktop
    QTest::newRow("drawn from bottom-right") << QPoint(105, 60) << QPoint(5, 10) << QPoint(20, 30) << QRect(25, 40, 100, 50);
    QTest::newRow("past the left edge keeps the size") << QPoint(5, 10) << QPoint(105, 60) << QPoint(-10, 0) << QRect(0, 10, 100, 50);
    QTest::newRow("past the top edge") << QPoint(5, 10) << QPoint(105, 60) << QPoint(3, -50) << QRect(8, 0, 100, 50);
    QTest::newRow("past the right and bottom edges") << QPoint(700, 500) << QPoint(790, 590) << QPoint(40, 40) << QRect(710, 510, 90, 90);
  }
  void selectionRules() {
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QPoint, step);
    QFETCH(QRect, moved);
    ScreenArea area(800, 600);
    QCOMPARE(area.rect(), QRect(-1, -1, 0, 0));
    area.setStart(start);
    area.setEnd(end);
    const QRect drawn(QPoint(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                      QSize(std::abs(end.x() - start.x()), std::abs(end.y() - start.y())));
    QCOMPARE(area.rect(), drawn);
    // Strictly inside: the frame itself is outside.
    QVERIFY(area.contains(drawn.topLeft() + QPoint(1, 1)));
    QVERIFY(!area.contains(drawn.topLeft()));
    QVERIFY(!area.contains(QPoint(drawn.x() + drawn.width(), drawn.y() + 1)));
    area.moveBy(step);
    QCOMPARE(area.rect(), moved);
    QCOMPARE(area.start(), moved.topLeft());
    QCOMPARE(area.end(), moved.topLeft() + QPoint(moved.width(), moved.height()));
  }

  void showingGrabsTheDesktopAndDimsIt() {
    showTool();
    QCOMPARE(m_tool->geometry(), QRect(0, 0, 800, 600));
    QCOMPARE(m_tool->fullGrab().size(), QSize(800, 600));
    QVERIFY(m_tool->dimmedGrab());
    // rgba(160, 160, 160, 200) over the grab: 200/255 of the grey, 55/255 of the picture.
    const QColor dimmed = m_tool->dimmedGrab()->pixelColor(0, 0);
    QVERIFY(qAbs(dimmed.red() - 125) <= 1 && qAbs(dimmed.green() - 125) <= 1 && qAbs(dimmed.blue() - 169) <= 1);
    QCOMPARE(areaOf(*m_tool), QRect(-1, -1, 0, 0));

    // On screen: dimmed outside the selection, the picture itself inside it.
    select(m_tool.get(), QPoint(100, 100), QPoint(300, 200));
    const QImage shown = m_tool->grab().toImage();
    QCOMPARE(shown.pixelColor(50, 50), m_tool->dimmedGrab()->pixelColor(50, 50));
    QCOMPARE(shown.pixelColor(200, 150), QColor(200, 150, 200));
  }

  void mouseDrawsMovesAndRestarts() {
    showTool();
    select(m_tool.get(), QPoint(300, 200), QPoint(100, 50));
    QCOMPARE(areaOf(*m_tool), QRect(100, 50, 200, 150));
    QCOMPARE(m_tool->area().mode(), int(ScreenArea::Moving));

    // A press inside moves the selection with the cursor.
    pressAt(m_tool.get(), QPoint(150, 100));
    dragTo(m_tool.get(), QPoint(170, 90));
    dragTo(m_tool.get(), QPoint(180, 130));
    releaseAt(m_tool.get(), QPoint(180, 130));
    QCOMPARE(areaOf(*m_tool), QRect(130, 80, 200, 150));

    // The right button opens the menu and leaves the selection alone.
    rightDrag(m_tool.get(), QPoint(20, 20), QPoint(40, 40));
    rightDrag(m_tool.get(), QPoint(150, 100), QPoint(40, 40));
    QCOMPARE(areaOf(*m_tool), QRect(130, 80, 200, 150));
    QCOMPARE(m_tool->area().mode(), int(ScreenArea::Moving));

    // A press outside (or on the frame) starts a new selection.
    select(m_tool.get(), QPoint(130, 80), QPoint(160, 120));
    QCOMPARE(areaOf(*m_tool), QRect(130, 80, 30, 40));

    // Each show grabs anew and clears the selection; the mode stays.
    m_tool->hide();
    m_tool->show();
    QCOMPARE(areaOf(*m_tool), QRect(-1, -1, 0, 0));
    QCOMPARE(m_tool->area().mode(), int(ScreenArea::Moving));
    select(m_tool.get(), QPoint(10, 10), QPoint(20, 30));
    QCOMPARE(areaOf(*m_tool), QRect(10, 10, 10, 20));
  }

  void menuEntriesInOrder() {
    QStringList texts;
    for (QAction *action : m_tool->contextMenu()->actions()) texts << action->text();
    QCOMPARE(texts, QStringList({"保存当前截图", "保存全屏截图", "截图另存为", "全屏另存为", "退出截图"}));
    showTool();
    menuEntry(4)->trigger();
    QVERIFY(m_tool->isHidden());
    m_tool->show();
    QTest::keyClick(m_tool.get(), Qt::Key_Escape);
    QVERIFY(m_tool->isHidden());
    QVERIFY(pngsIn(folder()).isEmpty());
  }

  // Returns and the first entry save the selected part; saves within one second get names of
  // their own. The grab carries a device pixel ratio of 2, so the crop is twice the selection.
  void savingTheAreaCropsInDevicePixels() {
    showTool(2.0);
    select(m_tool.get(), QPoint(10, 20), QPoint(60, 50));
    QTest::keyClick(m_tool.get(), Qt::Key_Return);
    QVERIFY(m_tool->isHidden());
    m_tool->show();
    select(m_tool.get(), QPoint(10, 20), QPoint(60, 50));
    menuEntry(0)->trigger();
    QVERIFY(m_tool->isHidden());

    const QStringList saved = pngsIn(folder());
    QCOMPARE(saved.size(), 2);
    for (const QString &name : saved) {
      QVERIFY2(QRegularExpression(QStringLiteral("^screen_\\d{4}(-\\d\\d){5}(_\\d+)?\\.png$")).match(name).hasMatch(),
               qPrintable(name));
      const QImage image(QDir(folder()).filePath(name));
      QCOMPARE(image.size(), QSize(100, 60));
      QCOMPARE(image.pixelColor(0, 0), QColor(20, 40, 200));
      QCOMPARE(image.pixelColor(99, 59), QColor(119, 99, 200));
    }
  }

  void savingTheWholeGrab() {
    showTool();
    menuEntry(1)->trigger();
    QVERIFY(m_tool->isHidden());
    const QStringList saved = pngsIn(folder());
    QCOMPARE(saved.size(), 1);
    QVERIFY(saved.first().startsWith(QLatin1String("full_")));
    QCOMPARE(QImage(QDir(folder()).filePath(saved.first())).size(), QSize(800, 600));
  }

  void savingUnderAPickedName_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("written");  // empty: nothing, the tool stays open
    QTest::addColumn<QSize>("size");
    QTest::newRow("area") << 2 << "area" << "area.png" << QSize(40, 30);
    QTest::newRow("suffix in capitals") << 2 << "picture.PNG" << "picture.PNG.png" << QSize(40, 30);
    QTest::newRow("whole grab") << 3 << "whole.png" << "whole.png" << QSize(800, 600);
    QTest::newRow("cancelled") << 2 << "" << "" << QSize();
  }
  void savingUnderAPickedName() {
    QFETCH(int, entry);
    QFETCH(QString, picked);
    QFETCH(QString, written);
    QFETCH(QSize, size);
    showTool();
    select(m_tool.get(), QPoint(10, 10), QPoint(50, 40));
    if (!picked.isEmpty()) m_picked = QDir(folder()).filePath(picked);
    menuEntry(entry)->trigger();
    QCOMPARE(m_dialogs, 1);
    if (written.isEmpty()) {
      QVERIFY(m_tool->isVisible());
      QVERIFY(pngsIn(folder()).isEmpty());
      return;
    }
    QVERIFY(m_tool->isHidden());
    QCOMPARE(pngsIn(folder()), QStringList{written});
    QCOMPARE(QImage(QDir(folder()).filePath(written)).size(), size);
  }

  // Without a selection there is nothing to save: the user is told, and the tool stays open.
  void emptySelectionIsRefusedWithAMessage() {
    showTool();
    ModalAnswerer answerer;
    answerer.arm();
    QTest::keyClick(m_tool.get(), Qt::Key_Return);
    pressAt(m_tool.get(), QPoint(70, 70));  // a click without a drag selects nothing either
    releaseAt(m_tool.get(), QPoint(70, 70));
    menuEntry(2)->trigger();
    answerer.disarm();
    const QString refusal = QStringLiteral("截图\n请先用鼠标左键框选截图区域。");
    QCOMPARE(answerer.answeredTexts(), QStringList({refusal, refusal}));
    QCOMPARE(m_dialogs, 0);
    QVERIFY(m_tool->isVisible());
    QVERIFY(pngsIn(folder()).isEmpty());
  }

  // A failed write keeps the grab on screen, so the user can try again elsewhere.
  void failedSaveSaysSoAndKeepsTheToolOpen() {
    m_tool->setSaveFolder(QDir(folder()).filePath(QStringLiteral("no/such/folder")));
    showTool();
    select(m_tool.get(), QPoint(10, 10), QPoint(50, 40));
    ModalAnswerer answerer;
    answerer.arm();
    QTest::keyClick(m_tool.get(), Qt::Key_Return);
    answerer.disarm();
    QCOMPARE(answerer.answeredCount(), 1);
    QVERIFY(answerer.answeredTexts().first().startsWith(QStringLiteral("截图\n无法保存截图：")));
    QVERIFY(m_tool->isVisible());
  }

  // A Wayland session hands out an empty picture: the tool says why and goes away.
  void emptyGrabTellsTheUser() {
    m_tool->setGrabber([](const QSize &) { return QImage(); });
    ModalAnswerer answerer;
    answerer.arm();
    m_tool->show();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.answeredCount() == 1, 10000);
    answerer.disarm();
    QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("Wayland")));
    QVERIFY(m_tool->isHidden());
  }

  void freeNamesWithinOneSecond() {
    const QString time = screenshotTimeText(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5)));
    QCOMPARE(time, QStringLiteral("2026-12-15-09-30-05"));
    const QString first = freeScreenshotPath(folder(), QStringLiteral("screen"), time);
    QCOMPARE(first, folder() + QStringLiteral("/screen_2026-12-15-09-30-05.png"));
    for (const QString &expected : {QStringLiteral("_2"), QStringLiteral("_3")}) {
      QFile(freeScreenshotPath(folder(), QStringLiteral("screen"), time)).open(QIODevice::WriteOnly);
      QCOMPARE(freeScreenshotPath(folder(), QStringLiteral("screen"), time),
               folder() + QStringLiteral("/screen_2026-12-15-09-30-05%1.png").arg(expected));
    }
  }
};

SCANVALE_VIEW_TEST_MAIN(TestScreenWidget)
#include "test_screen_widget.moc"
