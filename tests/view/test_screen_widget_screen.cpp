// The screenshot tool on the real X server: it grabs the root window, so a window of a known
// colour must appear in the grab where the window is, and a saved area over it must hold that
// colour. The tool with a selection is saved under build/screenshots to look at.
#include "mouse_events.h"
#include "screen_widget.h"
#include "screenshot.h"
#include "view_test_main.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
const QColor kWindowColour(0x3a, 0x7b, 0xd5);

bool isUniform(const QImage &image, const QColor &colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != colour) return false;
  return true;
}
}  // namespace

class TestScreenWidgetScreen : public QObject {
  Q_OBJECT

 private slots:
  void rootGrabShowsAWindowOfKnownColour() {
    // Something to capture: a plain window of one colour with a button on it.
    QWidget target;
    target.setWindowFlags(Qt::FramelessWindowHint);
    QPalette palette = target.palette();
    palette.setColor(QPalette::Window, kWindowColour);
    target.setPalette(palette);
    target.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&target);
    layout->addStretch();
    layout->addWidget(new QPushButton(QStringLiteral("Scanvale")));
    target.setGeometry(400, 300, 480, 320);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    // Painted now and sent to the X server ahead of the tool's grab, on the same connection.
    QCoreApplication::sendPostedEvents();
    target.repaint();

    QTemporaryDir folder;
    ScreenWidget tool;
    tool.setSaveFolder(folder.path());
    tool.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    QCOMPARE(tool.fullGrab().size(), desktop * tool.fullGrab().devicePixelRatio());
    QCOMPARE(tool.fullGrab().pixelColor(640, 350), kWindowColour);
    QVERIFY(tool.fullGrab().pixelColor(100, 100) != kWindowColour);

    // Select the upper part of the window, away from the button, and save it.
    pressAt(&tool, QPoint(420, 310));
    dragTo(&tool, QPoint(700, 420));
    releaseAt(&tool, QPoint(700, 420));
    QCOMPARE(tool.selectedPart().size(), QSize(280, 110));
    QVERIFY(isUniform(tool.selectedPart(), kWindowColour));
    QVERIFY(!screenshot::save(screenshot::grabScreen(&tool), QStringLiteral("screen_tool_selection")).isEmpty());

    QTest::keyClick(&tool, Qt::Key_Return);
    QVERIFY(tool.isHidden());
    const QStringList saved = QDir(folder.path()).entryList({"screen_*.png"}, QDir::Files);
    QCOMPARE(saved.size(), 1);
    const QImage image(QDir(folder.path()).filePath(saved.first()));
    QCOMPARE(image.size(), QSize(280, 110));
    QVERIFY(isUniform(image, kWindowColour));
  }
};

SCANVALE_VIEW_TEST_MAIN(TestScreenWidgetScreen)
#include "test_screen_widget_screen.moc"
