#include "screen_area.h"

#include <algorithm>

namespace {
// v limited to [lo, hi]; when a selection is wider than the desktop (the screens shrank after the
// tool was built), lo exceeds hi and the step is lo.
int clampStep(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

ScreenArea::ScreenArea(int desktopWidth, int desktopHeight)
    : m_desktopWidth(desktopWidth), m_desktopHeight(desktopHeight) {}

void ScreenArea::clear() { m_topLeft = m_bottomRight = m_start = m_end = QPoint(-1, -1); }

void ScreenArea::setStart(const QPoint &p) { m_start = p; }

void ScreenArea::setEnd(const QPoint &p) {
  m_end = p;
  m_topLeft = QPoint(std::min(m_start.x(), p.x()), std::min(m_start.y(), p.y()));
  m_bottomRight = QPoint(std::max(m_start.x(), p.x()), std::max(m_start.y(), p.y()));
}

bool ScreenArea::contains(const QPoint &p) const {
  return m_topLeft.x() < p.x() && p.x() < m_bottomRight.x() && m_topLeft.y() < p.y() && p.y() < m_bottomRight.y();
}

void ScreenArea::moveBy(const QPoint &d) {
  // Clamp the step, not the corners: clamping a corner alone would stretch the selection.
  const int dx = clampStep(d.x(), -m_topLeft.x(), m_desktopWidth - m_bottomRight.x());
  const int dy = clampStep(d.y(), -m_topLeft.y(), m_desktopHeight - m_bottomRight.y());
  m_topLeft += QPoint(dx, dy);
  m_bottomRight += QPoint(dx, dy);
  m_start = m_topLeft;
  m_end = m_bottomRight;
}
