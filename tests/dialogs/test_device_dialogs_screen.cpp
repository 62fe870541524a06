// What a person sees of the two device dialogs, grabbed from a real X server: the RV7 module
// boxes ticked as the device said, and the network parameter dialog with its dark title bar,
// its two title buttons and the values a get showed, and the box that names the fields a lidar
// did not take.
#include "mrv_rv7_mode_dlg.h"
#include "plx_para_setting.h"
#include "plx_parameter_check.h"
#include "screenshot.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

namespace {

// Share of pixels in 'rect' of 'image' that 'match' accepts.
template <class Match>
double share(const QImage &image, const QRect &rect, Match match) {
  int hits = 0;
  int total = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x, ++total)
      if (match(image.pixelColor(x, y))) ++hits;
  return total ? double(hits) / total : 0.0;
}

bool near(const QColor &c, const QColor &wanted, int tolerance = 24) {
  return qAbs(c.red() - wanted.red()) <= tolerance && qAbs(c.green() - wanted.green()) <= tolerance &&
         qAbs(c.blue() - wanted.blue()) <= tolerance;
}

// Where 'widget' lies in the grab of its window 'window' (the grab starts at the frame).
QRect inGrab(QWidget *widget, QWidget *window) {
  const QPoint offset = window->mapToGlobal(QPoint(0, 0)) - window->frameGeometry().topLeft();
  return QRect(widget->mapTo(window, QPoint(0, 0)) + offset, widget->size());
}

}  // namespace

class TestDeviceDialogsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() { screenshot::useProgramFont(); }

  // Modules 1 and 3 in edge mode: their boxes carry the same tick, module 2's box none.
  void modeDialogShowsTheDevicesModes() {
    MrvRV7ModeDlg dialog;
    dialog.setMode(0x05);
    const QImage image = screenshot::grabScreen(&dialog);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("rv7_mode_dialog")).isEmpty());

    QImage indicators[3];
    for (int i = 0; i < 3; ++i) {
      auto *box = child<QCheckBox>(&dialog, qPrintable(QStringLiteral("cboxModule%1").arg(i + 1)));
      QStyleOptionButton option;
      option.initFrom(box);
      const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      indicators[i] = image.copy(indicator.translated(inGrab(box, &dialog).topLeft()));
      // The caption is drawn beside the box.
      const QRect caption(inGrab(box, &dialog).topLeft() + QPoint(indicator.right() + 4, 0),
                          QSize(box->width() - indicator.width() - 4, box->height()));
      QVERIFY2(share(image, caption, [](const QColor &c) { return c.lightness() < 100; }) > 0.02,
               qPrintable(QString::number(i)));
    }
    QCOMPARE(indicators[0], indicators[2]);
    QVERIFY(indicators[0] != indicators[1]);
  }

  void networkDialogShowsWhatWasRead() {
    PLX_Para_Setting dialog;
    emit dialog.paintLidarInfo(QStringLiteral("20 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.5"), 40000, 5, 2, 201);
    const QImage image = screenshot::grabScreen(&dialog);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("plx_parameter_dialog")).isEmpty());
    QCOMPARE(image.size(), QSize(479, 413));  // frameless: the grab is the dialog

    // The title bar is dark blue across, and each of its buttons shows its white glyph on it.
    const QRect bar(0, 0, 479, 30);
    const QRect barLeft(0, 0, 400, 30);
    QVERIFY(share(image, barLeft, [](const QColor &c) { return near(c, QColor(0x0d, 0x22, 0x61)); }) > 0.95);
    for (const char *name : {"minButton", "closeButton"}) {
      const QRect button = inGrab(child<QToolButton>(&dialog, name), &dialog);
      QVERIFY2(bar.contains(button), name);
      const double white = share(image, button.adjusted(2, 2, -2, -2), [](const QColor &c) { return c.lightness() > 220; });
      QVERIFY2(white > 0.03 && white < 0.6, qPrintable(QStringLiteral("%1: %2").arg(name).arg(white)));
    }
    // Every caption is shown whole.
    for (QLabel *caption : dialog.findChildren<QLabel *>()) {
      if (caption->objectName().isEmpty() && !caption->text().isEmpty())
        QVERIFY2(caption->width() >= caption->fontMetrics().horizontalAdvance(caption->text()),
                 qPrintable(caption->text()));
    }
    // The values stand in their fields: dark text on the edits' light ground.
    for (const char *name : {"editLocalIP", "editRemoteIP", "editRemotePort", "editSN"}) {
      const QRect edit = inGrab(child<QLineEdit>(&dialog, name), &dialog);
      QVERIFY2(share(image, edit.adjusted(3, 3, -3, -3), [](const QColor &c) { return c.lightness() < 100; }) > 0.01,
               name);
    }
  }

  // The box the window shows over the dialog when the lidar kept some fields: every line stands
  // whole, none broken inside its value.
  void fieldsNotTakenAreNamedOverTheDialog() {
    PLX_Para_Setting dialog;
    emit dialog.paintLidarInfo(QStringLiteral("9 10 6 15 0 0 12 34 56 78 90 12 34 56 78 99"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("127.0.0.254"), 40000, 5, 2, 201);
    dialog.show();
    plx_info written, held;
    const uint8_t host[4] = {127, 0, 0, 1}, wantedLidar[4] = {127, 0, 0, 254}, lidar[4] = {127, 0, 0, 5};
    std::copy(host, host + 4, written.localIp);
    std::copy(host, host + 4, held.localIp);
    std::copy(wantedLidar, wantedLidar + 4, written.remoteIp);
    std::copy(lidar, lidar + 4, held.remoteIp);
    written.port = 40000;
    held.port = 2368;
    const uint8_t wantedSerial[16] = {9, 0x10, 6, 0x15, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x99};
    const uint8_t heldSerial[16] = {0x20, 0x24, 6, 0x15, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90};
    std::copy(wantedSerial, wantedSerial + 16, written.serialNumber);
    std::copy(heldSerial, heldSerial + 16, held.serialNumber);
    const QString text = plxcheck::notTakenMessage(plxcheck::fieldsNotTaken(written, held));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), text, QMessageBox::Ok, &dialog);
    const QImage image = screenshot::grabScreen(&box);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("plx_fields_not_taken")).isEmpty());
    // Every line fits the box's text on one line of its own: none is broken inside its values.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    QVERIFY2(label->height() < label->fontMetrics().lineSpacing() * (lines.size() + 1),
             qPrintable(QString::number(label->height())));
    for (const QString &line : lines)
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(line), qPrintable(line));
  }
};

QTEST_MAIN(TestDeviceDialogsScreen)
#include "test_device_dialogs_screen.moc"
