#pragma once
// The screenshot tool: a frameless overlay that grabs the desktop when it is shown, shows the
// grab dimmed, and lets the user draw a rectangle (left button) that shows undimmed inside a
// dotted green frame with its corners and size in yellow. The rectangle can then be moved. The
// context menu saves the area or the whole grab as PNG, in the program's folder under a
// time-stamped name or under a name the user picks; Return saves the area, Escape hides the tool.
// Created once by the main window and shown and hidden many times. GUI thread only.
//
// Coordinates: the selection is in widget pixels. The grab covers the whole desktop from its
// origin and may carry a device pixel ratio; it is cropped in device pixels. The widget draws
// the grab where the desktop lies relative to itself, so a window manager that places the
// maximized tool below a panel does not shift the picture.

#include "screen_area.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

// "yyyy-MM-dd-HH-mm-ss" of the local time.
QString screenshotTimeText(const QDateTime &time);
// "<folder>/<prefix>_<timeText>.png", or with "_2", "_3", ... before ".png" when that file exists,
// so that saves within one second do not overwrite each other.
QString freeScreenshotPath(const QString &folder, const QString &prefix, const QString &timeText);
// A name picked in the save dialog, with ".png" appended unless it ends in exactly ".png".
QString screenshotFileName(const QString &picked);
// The part of the grab under a rectangle in logical pixels.
QImage cropLogical(const QImage &grab, const QRect &logical);

class ScreenWidget : public QWidget {
  Q_OBJECT
 public:
  // The desktop as an image of the given logical size; a null image when the session lets no
  // program read the screen (Wayland does this).
  using Grabber = std::function<QImage(const QSize &desktopSize)>;
  // The name the user picks for a save-as (empty when cancelled), given the proposed one.
  using FileNameProvider = std::function<QString(QWidget *parent, const QString &proposed)>;

  explicit ScreenWidget(QWidget *parent = nullptr);
  ~ScreenWidget() override;

  // Tests put their own in place of the X server's root window, the save dialog and the
  // program's folder.
  void setGrabber(Grabber grabber) { m_grabber = std::move(grabber); }
  void setFileNameProvider(FileNameProvider provider) { m_fileNameProvider = std::move(provider); }
  void setSaveFolder(const QString &folder) { m_saveFolder = folder; }

  const ScreenArea &area() const { return *m_area; }
  const QImage &fullGrab() const { return *m_fullGrab; }
  const QImage *dimmedGrab() const { return m_dimmedGrab.get(); }
  QMenu *contextMenu() const { return m_menu; }
  // The selection's part of the full grab.
  QImage selectedPart() const;

 private slots:
  void saveScreen();
  void saveFullScreen();
  void saveScreenOther();
  void saveFullOther();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  // Where the desktop's origin lies in this widget's coordinates, negated: (0, 0) when the
  // tool covers the desktop from its top-left corner.
  QPoint desktopOffset() const;
  // Saving the area needs an area; refuses with a message (and returns false) without one.
  bool checkSelection();
  // Writes the image; on success hides the tool, on failure says so and keeps the tool open.
  void saveImage(const QImage &image, const QString &path);
  void refuseEmptyGrab();

  QMenu *m_menu;
  std::unique_ptr<ScreenArea> m_area;
  std::unique_ptr<QImage> m_fullGrab;
  std::unique_ptr<QImage> m_dimmedGrab;
  QPoint m_moveAnchor{0, 0};
  Grabber m_grabber;
  FileNameProvider m_fileNameProvider;
  QString m_saveFolder;
};
