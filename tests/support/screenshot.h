#pragma once
// Screenshots for tests. Files go to $SCANVALE_SCREENSHOT_DIR (build/screenshots under ctest).
// grabScreen() reads what the X server shows (for screen tests under Xvfb): the window as a
// person sees it, frame and all. grabWidget() renders the widget itself (offscreen tests).

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace screenshot {
QString directory();
// Waits until the window is exposed, paints it, then grabs its screen area.
QImage grabScreen(QWidget *window);
// Paints every shown window over 'global' (screen coordinates), then grabs the area from the X
// server: null when no window over it is exposed yet.
QImage grabScreenArea(const QRect &global);
QImage grabWidget(QWidget *widget);
// Saves as <directory>/<name>.png and returns the path (empty on failure).
QString save(const QImage &image, const QString &name);
// Pixels whose red, green and blue differ. Black text on white drawn in subpixels has them at its
// glyphs' edges, text in grey levels none.
int colouredPixels(const QImage &image);
// The program asks for "Microsoft YaHei" at 10 points, which Linux machines lack; the installed
// CJK font stands in for it, so that Chinese texts render as a person would see them.
void useProgramFont();
}  // namespace screenshot
