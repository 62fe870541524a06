#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace screenshot {

QString directory() {
  QString dir = qEnvironmentVariable("SCANVALE_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("scanvale-screenshots"));
  QDir().mkpath(dir);
  return dir;
}

QImage grabScreen(QWidget *window) {
  window->show();
  window->raise();
  window->activateWindow();
  // A loaded machine may take seconds to map a window and tell the program.
  if (!QTest::qWaitForWindowExposed(window, 20000)) return QImage();
  return grabScreenArea(window->frameGeometry());
}

QImage grabScreenArea(const QRect &global) {
  // Layouts and updates still pending first; then each window over the area paints its present
  // state at once and sends it to the X server. The grab's request follows those pixels on the
  // same connection, so the server answers it with them: nothing is left to settle.
  QCoreApplication::sendPostedEvents();
  bool exposed = false;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->frameGeometry().intersects(global)) continue;
    if (!top->windowHandle() || !top->windowHandle()->isExposed()) continue;
    top->repaint();
    exposed = true;
  }
  if (!exposed) return QImage();
  return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
}

void useProgramFont() {
  QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
  QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
}

QImage grabWidget(QWidget *widget) { return widget->grab().toImage(); }

int colouredPixels(const QImage &image) {
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
    }
  return coloured;
}

QString save(const QImage &image, const QString &name) {
  const QString path = QDir(directory()).filePath(name + QStringLiteral(".png"));
  return image.save(path, "PNG") ? path : QString();
}

}  // namespace screenshot
