#pragma once
// Where the program puts the windows it opens and which view a point falls in. The geometry
// rules are plain functions, so that they hold for any screen layout; fitOnScreen and ScreenFit
// apply them to real windows.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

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

// 'frame' shrunk to at most the size of 'area' and moved by the least amount that puts it
// inside 'area'.
QRect fittedInto(const QRect &area, const QRect &frame);

// The frame of a window whose frame's corner is at 'frameTopLeft', its client area 'clientSize'
// and the window system's frame around it 'decoration', fitted into 'area' as fittedInto does.
// The client area of the result is the frame less the decoration.
QRect fittedFrame(const QRect &area, const QPoint &frameTopLeft, const QSize &clientSize, const QMargins &decoration);

// The frame the window system draws around 'window': its own once it was shown under a window
// manager; for one not shown yet, the frame around the program's other windows that show one (a
// window manager frames a program's windows alike), none while no window has one. A frameless
// window has none.
QMargins decorationOf(const QWidget *window);

// Where a window wanted at 'wanted' goes so that it covers none of the windows in 'occupied':
// 'wanted' itself when it covers none, otherwise the first place below, beside (left, then
// right) or above one of them that lies inside 'area' and covers none; 'wanted' when there is
// no such place.
QPoint clearOf(const QRect &area, const QRect &wanted, const QVector<QRect> &occupied);

// The available area (the screen less panels and docks) of the screen that holds the centre of
// 'frame', or of the primary screen when none does.
QRect availableArea(const QRect &frame);

// Fits a top-level window into its screen's available area: its frame is capped to the area's
// size and moved inside it. A layout that asks for more room than the screen has gives way, so
// that every widget stays reachable. Maximized, full-screen and minimized windows and pop-ups
// are the window system's to place and are left alone.
void fitOnScreen(QWidget *window);

// Centres a window that is about to be shown on its screen's available area, at the size it
// will show at (its layout settled first), capped to that area.
void centreOnScreen(QWidget *window);

// Fits every top-level window as it is shown, before the window system maps it: the
// application object installs one on itself, so that no window of the program, its own or one
// of Qt's boxes, reaches past the screen.
class ScreenFit : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace placement
