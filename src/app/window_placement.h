#pragma once
// Where the main window puts the windows it opens and which view a point falls in. Plain
// functions of geometry, so that the rules hold for any screen layout.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

namespace placement {

// The top-left corner that centres a window of 'size' on 'area' (the desktop).
QPoint centredOn(const QRect &area, const QSize &size);

// A chart at the desktop's right edge, two tool-bar heights below the tool bar's top.
QPoint besideDesktopEdge(const QRect &desktop, const QSize &size, int toolBarY, int toolBarHeight);

// The intensity chart: its right edge at the main window's right edge, its lower edge about at
// the window's vertical middle. frameX is the main window's frame position, geometry its client
// area on the screen.
QPoint besideWindowMiddle(int frameX, const QRect &geometry, const QSize &size);

// Index of the first rectangle that contains 'point', 0 when none does.
int viewUnder(const QPoint &point, const QVector<QRect> &views);

}  // namespace placement
