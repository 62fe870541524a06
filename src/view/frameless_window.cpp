/*
 * Moves and resizes a frameless window from mouse events caught by an event filter on the window
 * and its child widgets. A left press is hit-tested first: an edge hit goes to the system resize,
 * another press on the window itself to the system move. When the system call fails, the press
 * position and geometry are stored instead, and later moves place the window from them until the
 * release clears the state. m_resizeEdges marks a running resize and m_dragging a running move, so
 * these two decide what a mouse move does.
 */
#include "frameless_window.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

Qt::Edges framelessHitTest(const QPoint &pos, const QSize &size, int bandPx) {
  // With a width of 100 and a band of 4, x from 0 to 3 is the left band and x from 96 the right
  // one. There is no outer bound, so positions beyond the window still count as edge hits.
  const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height(), b = bandPx;
  // The corners are tested before the plain edges so that they win where bands overlap.
  if (x < b && y < b) return Qt::TopEdge | Qt::LeftEdge;
  if (x >= w - b && y < b) return Qt::TopEdge | Qt::RightEdge;
  if (x < b) return y >= h - b ? (Qt::BottomEdge | Qt::LeftEdge) : Qt::Edges(Qt::LeftEdge);
  if (x >= w - b) return y >= h - b ? (Qt::BottomEdge | Qt::RightEdge) : Qt::Edges(Qt::RightEdge);
  if (y < b) return Qt::TopEdge;
  if (y >= h - b) return Qt::BottomEdge;
  return Qt::Edges();
}

QRect framelessResizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum) {
  int left = start.left(), top = start.top();
  int right = left + start.width(), bottom = top + start.height();  // exclusive ends
  // A minimum size hint can be invalid (-1), so each side keeps at least one pixel.
  const int minW = std::max(1, minimum.width()), minH = std::max(1, minimum.height());
  // The moving edge is clamped against the fixed one. With left 10, right 110, minW 40 and a delta
  // of 80, left becomes min(90, 70) = 70, so the width stops at 40.
  if (edges & Qt::LeftEdge) left = std::min(left + delta.x(), right - minW);
  if (edges & Qt::RightEdge) right = std::max(right + delta.x(), left + minW);
  if (edges & Qt::TopEdge) top = std::min(top + delta.y(), bottom - minH);
  if (edges & Qt::BottomEdge) bottom = std::max(bottom + delta.y(), top + minH);
  return QRect(left, top, right - left, bottom - top);
}

FramelessWindowDrag::FramelessWindowDrag(QWidget *window, int borderWidthPx)
    : QObject(window), m_window(window), m_borderWidth(borderWidthPx) {
  watch(window);
}

void FramelessWindowDrag::watch(QObject *object) {
  object->installEventFilter(this);
  // Children that exist now are covered here; ones added later arrive as ChildAdded events on an
  // object already watched.
  for (QObject *child : object->children())
    if (child->isWidgetType()) watch(child);
}

bool FramelessWindowDrag::mousePress(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || m_dragging) return false;
  QWindow *handle = m_window->windowHandle();
  if (handle && handle->startSystemMove()) return true;
  // Only the fallback sets the flag: once the system move has started, the window manager moves
  // the window.
  m_dragging = true;
  m_dragOffset = event->globalPos() - m_window->pos();
  return true;
}

bool FramelessWindowDrag::mouseMove(QMouseEvent *event) {
  if (!m_dragging) return false;
  m_window->move(event->globalPos() - m_dragOffset);
  return true;
}

bool FramelessWindowDrag::mouseRelease(QMouseEvent *) {
  const bool was = m_dragging;
  m_dragging = false;
  return was;
}

void FramelessWindowDrag::updateCursor(const QPoint &windowPos) {
  const Qt::Edges edges = framelessHitTest(windowPos, m_window->size(), m_borderWidth);
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
    shape = Qt::SizeFDiagCursor;
  else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
    shape = Qt::SizeBDiagCursor;
  else if (edges & (Qt::LeftEdge | Qt::RightEdge))
    shape = Qt::SizeHorCursor;
  else if (edges & (Qt::TopEdge | Qt::BottomEdge))
    shape = Qt::SizeVerCursor;
  if (edges) {
    m_window->setCursor(shape);
    m_cursorOverridden = true;
  } else if (m_cursorOverridden) {
    m_window->unsetCursor();
    m_cursorOverridden = false;
  }
}

bool FramelessWindowDrag::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject *child = static_cast<QChildEvent *>(event)->child();
      if (child->isWidgetType()) watch(child);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // The event may belong to a child, so its position goes through global coordinates.
      const QPoint windowPos = m_window->mapFromGlobal(mouse->globalPos());
      const Qt::Edges edges = framelessHitTest(windowPos, m_window->size(), m_borderWidth);
      if (!edges) {
        if (watched == m_window) mousePress(mouse);
        break;
      }
      QWindow *handle = m_window->windowHandle();
      if (handle && handle->startSystemResize(edges)) return true;
      m_resizeEdges = edges;
      m_resizePressGlobal = mouse->globalPos();
      // Each move applies the whole distance from the press to this geometry, so clamping at the
      // minimum leaves no lasting offset.
      m_resizeStartGeometry = m_window->geometry();
      return true;
    }
    case QEvent::MouseMove: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (isResizing()) {
        m_window->setGeometry(framelessResizedGeometry(m_resizeStartGeometry, m_resizeEdges,
                                                       mouse->globalPos() - m_resizePressGlobal,
                                                       m_window->minimumSizeHint()));
        return true;
      }
      if (watched == m_window) mouseMove(mouse);
      if (mouse->buttons() == Qt::NoButton && !m_dragging)
        updateCursor(m_window->mapFromGlobal(mouse->globalPos()));
      break;
    }
    case QEvent::MouseButtonRelease:
      if (isResizing()) {
        m_resizeEdges = Qt::Edges();
        return true;
      }
      if (watched == m_window) mouseRelease(static_cast<QMouseEvent *>(event));
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
