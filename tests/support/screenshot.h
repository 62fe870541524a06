#pragma once
// Screenshots for tests. Files go to $SCANVALE_SCREENSHOT_DIR (build/screenshots under ctest).
// grabScreen() reads what the X server shows (for screen tests under Xvfb): the window as a
// person sees it, frame and all. grabWidget() renders the widget itself (offscreen tests).

#include <QImage>
#include <QString>

class QWidget;

namespace screenshot {
QString directory();
// Waits until the window is exposed and painted, then grabs its screen area.
QImage grabScreen(QWidget *window);
QImage grabWidget(QWidget *widget);
// Saves as <directory>/<name>.png and returns the path (empty on failure).
QString save(const QImage &image, const QString &name);
// The program asks for "Microsoft YaHei" at 10 points, which Linux machines lack; the installed
// CJK font stands in for it, so that Chinese texts render as a person would see them.
void useProgramFont();
}  // namespace screenshot
