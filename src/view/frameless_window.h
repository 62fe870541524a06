#pragma once
// Moving and resizing of our frameless windows. There is no non-client area under X11, so the
// window answers the edge hit rule itself: a press in the band along the edges starts a resize,
// a press on the window's own area a move. Both are handed to the window manager first
// (QWindow::startSystemResize/startSystemMove); without one (a bare X server such as Xvfb, or
// the offscreen platform) those return false and the window follows the mouse by itself.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QMouseEvent;
class QWidget;

// Edges of a window of the given size whose resize band of bandPx pixels contains pos (window
// coordinates). Corners give two edges; a position inside the band-free area gives none.
Qt::Edges framelessHitTest(const QPoint &pos, const QSize &size, int bandPx);

// Geometry after dragging the given edges by delta from the geometry at the press, never smaller
// than minimum: the opposite edges stay where they were.
QRect framelessResizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minimum);

// Moves and resizes one frameless top-level window through an event filter. Presses that reach
// the window itself (its own area, or what a child passed on) start a move; presses in the resize
// band are caught on the window and on all its child widgets, because the children cover the
// edges.
class FramelessWindowDrag : public QObject {
  Q_OBJECT
 public:
  explicit FramelessWindowDrag(QWidget *window, int borderWidthPx = 4);

  int borderWidth() const { return m_borderWidth; }
  bool isDragging() const { return m_dragging; }
  bool isResizing() const { return m_resizeEdges != Qt::Edges(); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void watch(QObject *object);
  // The window's own mouse events; each returns true when it used the event.
  bool mousePress(QMouseEvent *event);
  bool mouseMove(QMouseEvent *event);
  bool mouseRelease(QMouseEvent *event);
  void updateCursor(const QPoint &windowPos);

  QWidget *m_window;
  // Global cursor position minus the window position when the current move began.
  QPoint m_dragOffset;
  int m_borderWidth;
  bool m_dragging = false;
  // Fallback resize state: the edges being dragged, the press position and the geometry then.
  Qt::Edges m_resizeEdges;
  QPoint m_resizePressGlobal;
  QRect m_resizeStartGeometry;
  bool m_cursorOverridden = false;
};
