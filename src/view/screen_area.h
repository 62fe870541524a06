#pragma once
// The selection of the screenshot tool, in widget pixels: where the press began, where the
// cursor is, the normalised rectangle between them, and whether the user is drawing it (mode 0)
// or moving it (mode 1). A cleared selection has all four points at (-1, -1).

#include <QPoint>
#include <QRect>

class ScreenArea {
 public:
  enum Mode { Selecting = 0, Moving = 1 };

  ScreenArea(int desktopWidth, int desktopHeight);

  void clear();
  void setStart(const QPoint &p);
  // Also renormalises: top-left holds the smaller coordinates, bottom-right the larger ones.
  void setEnd(const QPoint &p);
  // Strictly inside: a point on the frame is outside.
  bool contains(const QPoint &p) const;
  // Moves the selection by d as far as the desktop allows; it keeps its size, so a move past an
  // edge stops the selection at that edge.
  void moveBy(const QPoint &d);

  QPoint topLeft() const { return m_topLeft; }
  QPoint bottomRight() const { return m_bottomRight; }
  QPoint start() const { return m_start; }
  QPoint end() const { return m_end; }
  int width() const { return m_bottomRight.x() - m_topLeft.x(); }
  int height() const { return m_bottomRight.y() - m_topLeft.y(); }
  // The selection as x, y, w, h (QRect's own right() and bottom() are one less).
  QRect rect() const { return QRect(m_topLeft.x(), m_topLeft.y(), width(), height()); }
  bool isEmpty() const { return width() <= 0 || height() <= 0; }
  int desktopWidth() const { return m_desktopWidth; }
  int desktopHeight() const { return m_desktopHeight; }
  int mode() const { return m_mode; }
  void setMode(int mode) { m_mode = mode; }

 private:
  QPoint m_topLeft{-1, -1};
  QPoint m_bottomRight{-1, -1};
  QPoint m_start{-1, -1};
  QPoint m_end{-1, -1};
  int m_desktopWidth;
  int m_desktopHeight;
  int m_mode = Selecting;
};
