#include "window_placement.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <array>

namespace placement {

QPoint centredOn(const QRect &area, const QSize &size) {
  return QPoint(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
}

QPoint besideDesktopEdge(const QRect &desktop, const QSize &size, int toolBarY, int toolBarHeight) {
  return QPoint(desktop.width() - size.width(), toolBarY + 2 * toolBarHeight);
}

QPoint besideWindowMiddle(int frameX, const QRect &geometry, const QSize &size) {
  const int middle = (geometry.top() + geometry.bottom()) / 2;
  return QPoint(frameX + geometry.width() - size.width(), middle - 2 * ((size.height() - 1) / 2));
}

int viewUnder(const QPoint &point, const QVector<QRect> &views) {
  for (int i = 0; i < views.size(); ++i)
    if (views[i].contains(point)) return i;
  return 0;
}

QRect fittedInto(const QRect &area, const QRect &frame) {
  QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
  if (fitted.right() > area.right()) fitted.moveRight(area.right());
  if (fitted.bottom() > area.bottom()) fitted.moveBottom(area.bottom());
  if (fitted.left() < area.left()) fitted.moveLeft(area.left());
  if (fitted.top() < area.top()) fitted.moveTop(area.top());
  return fitted;
}

QPoint clearOf(const QRect &area, const QRect &wanted, const QVector<QRect> &occupied) {
  const auto isClear = [&occupied](const QRect &place) {
    for (const QRect &other : occupied)
      if (place.intersects(other)) return false;
    return true;
  };
  if (isClear(wanted)) return wanted.topLeft();
  for (const QRect &other : occupied) {
    const std::array<QPoint, 4> places = {
        QPoint(wanted.x(), other.bottom() + 1),               // below
        QPoint(other.left() - wanted.width(), wanted.y()),    // beside, on the left
        QPoint(other.right() + 1, wanted.y()),                // beside, on the right
        QPoint(wanted.x(), other.top() - wanted.height()),    // above
    };
    for (const QPoint &corner : places) {
      const QRect place(corner, wanted.size());
      if (area.contains(place) && isClear(place)) return corner;
    }
  }
  return wanted.topLeft();
}

QRect availableArea(const QRect &frame) {
  QScreen *screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

namespace {

bool isPlacedByUs(const QWidget *window) {
  if (!window || !window->isWindow()) return false;
  switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
      return false;  // menus, tips and the desktop are the toolkit's to place
    default:
      break;
  }
  return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Resizes the window so that its frame is at most 'frameSize'. The window-system frame counts:
// it is known once the window was shown before, and nothing before.
void capFrame(QWidget *window, const QSize &frameSize) {
  const QSize decoration = window->frameGeometry().size() - window->size();
  const QSize client = (frameSize - decoration).expandedTo(QSize(1, 1));
  if (client.width() >= window->width() && client.height() >= window->height()) return;
  // The layout's minimum is the sum of its widgets' wishes; on a small screen they share less.
  window->setMinimumSize(window->minimumSize().boundedTo(client));
  window->resize(window->size().boundedTo(client));
}

}  // namespace

void fitOnScreen(QWidget *window) {
  if (!isPlacedByUs(window)) return;
  const QRect area = availableArea(window->frameGeometry());
  if (area.isEmpty() || area.contains(window->frameGeometry())) return;
  capFrame(window, area.size());
  const QRect fitted = fittedInto(area, window->frameGeometry());
  if (fitted.topLeft() == window->frameGeometry().topLeft()) return;
  // A dialog that nobody placed is centred on its parent when it shows, inside the screen; it
  // keeps that.
  const bool dialogPlacesItself = qobject_cast<QDialog *>(window) && !window->testAttribute(Qt::WA_Moved);
  window->move(fitted.topLeft());
  if (dialogPlacesItself) window->setAttribute(Qt::WA_Moved, false);
}

void centreOnScreen(QWidget *window) {
  window->ensurePolished();
  if (QLayout *layout = window->layout()) layout->activate();
  const QRect area = availableArea(window->frameGeometry());
  if (area.isEmpty()) return;
  capFrame(window, area.size());
  window->move(centredOn(area, window->frameGeometry().size()));
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) fitOnScreen(static_cast<QWidget *>(watched));
  return QObject::eventFilter(watched, event);
}

}  // namespace placement
