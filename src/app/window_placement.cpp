#include "window_placement.h"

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

}  // namespace placement
