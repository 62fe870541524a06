// The model editor with a hint and the model view as a person sees them, in a real X server.
#include "add_user_dlg.h"
#include "modal_answerer.h"
#include "screenshot.h"
#include "show_infor_label.h"
#include "show_user_dlg.h"
#include "test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Share of pixels that differ from the corner colour: a window that painted nothing (or only
// its panel) stays near 0.
double paintedShare(const QImage &image, const QRect &area) {
  const QRgb background = image.pixel(area.topLeft());
  int differing = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) differing += image.pixel(x, y) != background;
  return double(differing) / (area.width() * area.height());
}
}  // namespace

class TestModelDialogsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() {
    // The program asks for "Microsoft YaHei"; here the installed CJK font stands in for it.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("WenQuanYi Micro Hei")),
             "the CJK font (fonts-wqy-microhei) is installed");
    QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
  }

  void editorWithHint() {
    AddUserDlg dialog({}, {{QStringLiteral("RV7"), LidarModel()}});
    dialog.setModelsFilePath(m_env.workDir() + QStringLiteral("/models/models.json"));
    dialog.move(200, 150);
    dialog.findChild<QLineEdit *>(QStringLiteral("lidarNameLineEdit"))->setText(QStringLiteral("RV7"));
    dialog.findChild<QComboBox *>(QStringLiteral("channelComboBox"))->setCurrentIndex(1);
    dialog.findChild<QComboBox *>(QStringLiteral("DefaultCodecomboBox"))->setCurrentIndex(23);
    QImage plain = screenshot::grabScreen(&dialog);
    QVERIFY(!plain.isNull());

    ModalAnswerer answerer;
    answerer.arm();
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();  // the longest hint: name taken
    auto *balloon = dialog.findChild<ShowInforLabel *>();
    QVERIFY(balloon->isVisible());
    const QImage image = screenshot::grabScreen(&dialog);
    QVERIFY(!screenshot::save(image, QStringLiteral("model_editor")).isEmpty());
    QCOMPARE(image.size(), QSize(320, 538));
    QVERIFY(paintedShare(image, QRect(20, 60, 280, 420)) > 0.05);
    // The balloon is drawn over the dialog: the screen differs there from before the hint.
    const QRect balloonArea = balloon->geometry();
    QVERIFY(image.copy(balloonArea) != plain.copy(balloonArea));
  }

  void viewOfAModel() {
    LidarModel model;
    model.lidarName = QStringLiteral("RV7 三模组");
    model.baudrate = 230400;
    model.samplerate = 20;
    model.byteSize = 8;
    model.code = 101;
    model.lidarType = 4;
    model.channel = true;
    model.intensity = true;
    model.noSecondLevel = true;
    model.applyZeroOffset = true;
    ShowUserDlg view(model);
    view.move(600, 150);
    const QImage image = screenshot::grabScreen(&view);
    QVERIFY(!screenshot::save(image, QStringLiteral("model_view")).isEmpty());
    QCOMPARE(image.size(), QSize(320, 491));
    QVERIFY(paintedShare(image, QRect(20, 60, 280, 400)) > 0.05);
  }
};

QTEST_MAIN(TestModelDialogsScreen)
#include "test_model_dialogs_screen.moc"
