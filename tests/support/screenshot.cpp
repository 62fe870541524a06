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
  if (!QTest::qWaitForWindowExposed(window, 5000)) return QImage();
  // Let the event loop deliver the pending paints and the window manager-less X server settle.
  for (int i = 0; i < 10; ++i) QTest::qWait(30);
  QScreen *screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect frame = window->frameGeometry();
  return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

void useProgramFont() {
  QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
  QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
}

QImage grabWidget(QWidget *widget) { return widget->grab().toImage(); }

QString save(const QImage &image, const QString &name) {
  const QString path = QDir(directory()).filePath(name + QStringLiteral(".png"));
  return image.save(path, "PNG") ? path : QString();
}

}  // namespace screenshot
