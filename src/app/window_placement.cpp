#include "window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVariant>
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

QRect fittedFrame(const QRect &area, const QPoint &frameTopLeft, const QSize &clientSize, const QMargins &decoration) {
  return fittedInto(area, QRect(frameTopLeft, clientSize.grownBy(decoration)));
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

QMargins ownDecoration(const QWidget *window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

// A window that a window manager frames: no pop-up, tip or desktop, none without a frame, and
// none that it shows without one (full screen) or not at all (minimized).
bool isFramed(const QWidget *window) {
  switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
      return false;
    default:
      break;
  }
  return !(window->windowFlags() & Qt::FramelessWindowHint) &&
         !(window->windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Set on a window shown before its frame was known: fitted again once the frame is.
const char kFitWhenFramed[] = "scanvaleFitWhenFramed";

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

// Resizes the window so that its frame, the window system's decoration included, is at most
// 'frameSize'.
void capFrame(QWidget *window, const QSize &frameSize, const QMargins &decoration) {
  const QSize client = frameSize.shrunkBy(decoration).expandedTo(QSize(1, 1));
  if (client.width() >= window->width() && client.height() >= window->height()) return;
  // The layout's minimum is the sum of its widgets' wishes; on a small screen they share less.
  window->setMinimumSize(window->minimumSize().boundedTo(client));
  window->resize(window->size().boundedTo(client));
}

}  // namespace

QMargins decorationOf(const QWidget *window) {
  if (!isFramed(window)) return QMargins();
  const QMargins own = ownDecoration(window);
  if (!own.isNull()) return own;
  QMargins seen;
  for (const QWidget *other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible() || !other->isWindow() || !isFramed(other)) continue;
    const QMargins frame = ownDecoration(other);
    seen = QMargins(qMax(seen.left(), frame.left()), qMax(seen.top(), frame.top()),
                    qMax(seen.right(), frame.right()), qMax(seen.bottom(), frame.bottom()));
  }
  return seen;
}

void fitOnScreen(QWidget *window) {
  if (!isPlacedByUs(window)) return;
  const QMargins decoration = decorationOf(window);
  const QPoint corner = window->frameGeometry().topLeft();
  const QRect frame(corner, window->size().grownBy(decoration));
  const QRect area = availableArea(frame);
  if (area.isEmpty() || area.contains(frame)) return;
  capFrame(window, area.size(), decoration);
  const QRect fitted = fittedFrame(area, corner, window->size(), decoration);
  if (fitted.topLeft() == corner) return;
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
  const QMargins decoration = decorationOf(window);
  capFrame(window, area.size(), decoration);
  window->move(centredOn(area, window->size().grownBy(decoration)));
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event) {
  if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto *window = static_cast<QWidget *>(watched);
  switch (event->type()) {
    case QEvent::Show:
      fitOnScreen(window);
      // The window manager frames a window only once it maps it; until then the frame was a
      // guess, and the first move that comes with the frame fits the window once more.
      if (window->isWindow() && isFramed(window) && ownDecoration(window).isNull())
        window->setProperty(kFitWhenFramed, true);
      break;
    case QEvent::Move:
      if (window->isWindow() && window->property(kFitWhenFramed).toBool() && !ownDecoration(window).isNull()) {
        window->setProperty(kFitWhenFramed, QVariant());
        fitOnScreen(window);
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace placement
