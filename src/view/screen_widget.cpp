/*
 * Each show event grabs the desktop into m_fullGrab, and painting, selecting and saving then work
 * on that stored picture, not on the live screen. The mouse handlers turn presses and drags into
 * changes of m_area and request a repaint, which lays the undimmed selection over the dimmed copy.
 * The four save slots, reached from the menu or the Return key, all end in saveImage. A selection
 * is kept in widget pixels, so it is shifted by desktopOffset and then scaled to device pixels
 * before it addresses the grab.
 */
#include "screen_widget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

QSize desktopSize() {
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry().size() : QSize();
}

// The X server's root window: every screen of the desktop, whatever lies on top.
QImage grabDesktop(const QSize &size) {
  QScreen *screen = QGuiApplication::primaryScreen();
  // A null image leads showEvent to its refusal path.
  if (!screen) return QImage();
  return screen->grabWindow(0, 0, 0, size.width(), size.height()).toImage();
}

QString pickPngName(QWidget *parent, const QString &proposed) {
  return QFileDialog::getSaveFileName(parent, ScreenWidget::tr("保存图片"), proposed,
                                      QStringLiteral("png Files (*.png)"));
}

QString nowText() { return screenshotTimeText(QDateTime::currentDateTime()); }

// Position and size are scaled and rounded separately. At ratio 1.5 the rectangle 10, 20, 101 x 50
// becomes 15, 30, 152 x 75, the width being 151.5 rounded up.
QRect toDevicePixels(const QRect &logical, qreal ratio) {
  return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
               qRound(logical.height() * ratio));
}

}  // namespace

QString screenshotTimeText(const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")); }

QString freeScreenshotPath(const QString &folder, const QString &prefix, const QString &timeText) {
  const QString stem = QStringLiteral("%1/%2_%3").arg(folder, prefix, timeText);
  QString path = stem + QStringLiteral(".png");
  // Numbering starts at 2 because the plain name counts as the first. If both the plain name and
  // "_2" exist, the loop stops at "_3".
  for (int n = 2; QFileInfo::exists(path); ++n) path = QStringLiteral("%1_%2.png").arg(stem).arg(n);
  return path;
}

QString screenshotFileName(const QString &picked) {
  // The comparison is case-sensitive: "a.PNG" becomes "a.PNG.png".
  if (picked.endsWith(QLatin1String(".png"))) return picked;
  return picked + QStringLiteral(".png");
}

// QImage::copy takes a rectangle of zero width and height as a request for the whole image, so
// callers rule out an empty selection first.
QImage cropLogical(const QImage &grab, const QRect &logical) {
  return grab.copy(toDevicePixels(logical, grab.devicePixelRatio()));
}

ScreenWidget::ScreenWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      m_menu(new QMenu(this)),
      m_fullGrab(std::make_unique<QImage>()),
      m_grabber(&grabDesktop),
      m_fileNameProvider(&pickPngName),
      m_saveFolder(QCoreApplication::applicationDirPath()) {
  m_menu->addAction(tr("保存当前截图"), this, &ScreenWidget::saveScreen);
  m_menu->addAction(tr("保存全屏截图"), this, &ScreenWidget::saveFullScreen);
  m_menu->addAction(tr("截图另存为"), this, &ScreenWidget::saveScreenOther);
  m_menu->addAction(tr("全屏另存为"), this, &ScreenWidget::saveFullOther);
  m_menu->addAction(tr("退出截图"), this, &ScreenWidget::hide);

  // The size measured here serves for the widget's life: it limits how far a selection can move,
  // and showEvent passes it to the grabber.
  const QSize desktop = desktopSize();
  m_area = std::make_unique<ScreenArea>(desktop.width(), desktop.height());
  // Without a window manager (or with one that ignores "maximized" for frameless windows) the
  // tool still covers the desktop.
  setGeometry(QRect(QPoint(0, 0), desktop));
}

ScreenWidget::~ScreenWidget() = default;

// With the widget placed at (0, 30) on the desktop, a selection at (10, 20) is cut from the grab
// at (10, 50).
QImage ScreenWidget::selectedPart() const { return cropLogical(*m_fullGrab, m_area->rect().translated(desktopOffset())); }

QPoint ScreenWidget::desktopOffset() const { return mapToGlobal(QPoint(0, 0)); }

// Qt delivers a programmatic show event just before the widget appears, so the grab does not
// contain the overlay itself.
void ScreenWidget::showEvent(QShowEvent *event) {
  // This resets the points but not the mode. If the mode is still Moving, the next press cannot
  // lie inside the cleared selection, so it starts a new one.
  m_area->clear();
  const QSize desktop(m_area->desktopWidth(), m_area->desktopHeight());
  *m_fullGrab = m_grabber ? m_grabber(desktop) : QImage();
  if (m_fullGrab->isNull()) {
    // Without this, paintEvent would draw the dimmed picture of an earlier show.
    m_dimmedGrab.reset();
    // Hiding from inside the show event would race the show itself.
    QTimer::singleShot(0, this, &ScreenWidget::refuseEmptyGrab);
  } else {
    // Dimming works on a converted copy because m_fullGrab must stay untouched for the selection
    // and for saving. The grey at alpha 200 of 255 squeezes each channel into about 125 (from
    // black) to 180 (from white).
    auto dimmed = std::make_unique<QImage>(m_fullGrab->convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QPainter painter(dimmed.get());
    painter.fillRect(QRect(QPoint(0, 0), desktop), QColor(160, 160, 160, 200));
    painter.end();
    m_dimmedGrab = std::move(dimmed);
  }
  QWidget::showEvent(event);
}

void ScreenWidget::refuseEmptyGrab() {
  hide();
  QMessageBox::warning(nullptr, tr("截图"), tr("无法截取屏幕：当前桌面会话不允许程序读取屏幕（如 Wayland 会话）。"));
}

void ScreenWidget::paintEvent(QPaintEvent *) {
  const QRect selection = m_area->rect();
  const QPoint offset = desktopOffset();
  QPainter painter(this);
  QPen pen(Qt::green, 2, Qt::DotLine);
  painter.setPen(pen);
  if (m_dimmedGrab) painter.drawImage(-offset, *m_dimmedGrab);
  // The source rectangle is in the grab's device pixels and the target in widget pixels, so the
  // cut-out lines up with the dimmed picture around it.
  if (selection.width() != 0 && selection.height() != 0)
    painter.drawImage(selection, *m_fullGrab,
                      toDevicePixels(selection.translated(offset), m_fullGrab->devicePixelRatio()));
  painter.drawRect(selection);
  pen.setColor(Qt::yellow);
  painter.setPen(pen);
  painter.drawText(selection.x() + 2, selection.y() - 8,
                   tr("截图范围：( %1 x %2 ) - ( %3 x %4 )  图片大小：( %5 x %6 )")
                       .arg(selection.x())
                       .arg(selection.y())
                       .arg(m_area->bottomRight().x())
                       .arg(m_area->bottomRight().y())
                       .arg(selection.width())
                       .arg(selection.height()));
}

void ScreenWidget::mousePressEvent(QMouseEvent *event) {
  // The right button opens the context menu; it must not start a selection on its way there.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint cursor = event->pos();
  if (m_area->mode() == ScreenArea::Selecting) {
    // Only the start point changes here; the rectangle is recomputed when the first drag calls
    // setEnd.
    m_area->setStart(cursor);
  } else if (m_area->contains(cursor)) {
    m_moveAnchor = cursor;
    setCursor(Qt::SizeAllCursor);
  } else {
    m_area->setStart(cursor);
    m_area->setMode(ScreenArea::Selecting);
  }
  update();
}

void ScreenWidget::mouseMoveEvent(QMouseEvent *event) {
  // A move event reports no button of its own, so the held buttons are tested instead.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint cursor = event->pos();
  if (m_area->mode() == ScreenArea::Selecting) {
    m_area->setEnd(cursor);
  } else {
    m_area->moveBy(cursor - m_moveAnchor);
    // Steps are relative to the previous event: from an anchor at x = 100, a cursor at 130 moves
    // by 30, and one at 135 then by 5. Keeping the old anchor would add the first 30 again.
    m_moveAnchor = cursor;
  }
  update();
}

void ScreenWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The first release ends the drawing, so a later press inside the rectangle drags it. The mode
  // stays Moving until a press lands outside.
  if (m_area->mode() == ScreenArea::Selecting)
    m_area->setMode(ScreenArea::Moving);
  else
    setCursor(Qt::ArrowCursor);
}

void ScreenWidget::contextMenuEvent(QContextMenuEvent *event) {
  setCursor(Qt::ArrowCursor);
  m_menu->exec(event->globalPos());
}

void ScreenWidget::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape)
    hide();
  else if (event->key() == Qt::Key_Return)
    saveScreen();
  QWidget::keyPressEvent(event);
}

bool ScreenWidget::checkSelection() {
  if (!m_area->isEmpty()) return true;
  QMessageBox::information(this, tr("截图"), tr("请先用鼠标左键框选截图区域。"));
  return false;
}

void ScreenWidget::saveImage(const QImage &image, const QString &path) {
  // The format is named explicitly, so the file's content does not depend on its suffix.
  if (image.save(path, "PNG")) {
    hide();
    return;
  }
  // The grab is gone once the tool hides; keep it open so that another name can be tried.
  QMessageBox::warning(this, tr("截图"), tr("无法保存截图：%1").arg(QDir::toNativeSeparators(path)));
}

void ScreenWidget::saveScreen() {
  if (!checkSelection()) return;
  saveImage(selectedPart(), freeScreenshotPath(m_saveFolder, QStringLiteral("screen"), nowText()));
}

void ScreenWidget::saveFullScreen() {
  saveImage(*m_fullGrab, freeScreenshotPath(m_saveFolder, QStringLiteral("full"), nowText()));
}

void ScreenWidget::saveScreenOther() {
  // The check comes before the dialog, so nobody is asked for a name when there is nothing to
  // save.
  if (!checkSelection()) return;
  const QString picked = m_fileNameProvider(this, nowText() + QStringLiteral(".png"));
  if (picked.isEmpty()) return;
  saveImage(selectedPart(), screenshotFileName(picked));
}

// The whole grab needs no selection, hence no checkSelection here. A cancelled dialog returns an
// empty name and leaves the tool open.
void ScreenWidget::saveFullOther() {
  const QString picked = m_fileNameProvider(this, nowText() + QStringLiteral(".png"));
  if (picked.isEmpty()) return;
  saveImage(*m_fullGrab, screenshotFileName(picked));
}
