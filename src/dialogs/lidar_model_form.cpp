/*
 * Holds what a lidar model dialog needs besides its own logic: the catalogue list with the
 * conversion between list positions and model codes, and the window's style, painted panel and
 * width. The conversions rest on the order in which fillCatalogue() adds the names, so names and
 * number ranges must change together. fitEditorArea() widens a window whose editors need more room
 * and has the header picture redrawn to match. Nothing is remembered between calls.
 */
#include "lidar_model_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace lidarmodelform {

namespace {
// The header pictures hold the logo and the title in their left part and a rounded end in their
// right part; only the plain band between the two is stretched.
constexpr int kHeaderKeptLeftPx = 200;
constexpr int kHeaderKeptRightPx = 40;

// A 600 px header widened to 650 keeps its left 200 px, stretches the 360 px band to 410 and puts
// the right 40 px at x = 610. A picture without a band between the two ends, a null one included,
// comes back unchanged, as does one already wide enough.
QPixmap widenedHeader(const QPixmap &header, int width) {
  const int height = header.height();
  const int middle = header.width() - kHeaderKeptLeftPx - kHeaderKeptRightPx;
  if (middle <= 0 || width <= header.width()) return header;
  QPixmap wide(width, height);
  wide.fill(Qt::transparent);
  QPainter painter(&wide);
  painter.drawPixmap(0, 0, header, 0, 0, kHeaderKeptLeftPx, height);
  painter.drawPixmap(QRect(kHeaderKeptLeftPx, 0, width - kHeaderKeptLeftPx - kHeaderKeptRightPx, height), header,
                     QRect(kHeaderKeptLeftPx, 0, middle, height));
  painter.drawPixmap(width - kHeaderKeptRightPx, 0, header, header.width() - kHeaderKeptRightPx, 0,
                     kHeaderKeptRightPx, height);
  return wide;
}

// The position is the entry number: 1 to 21 equal their codes, 22 to 24 stand for 100 to 102 and
// 25 for 200. A name inserted in between would shift the codes of those after it.
const char *const kCatalogueNames[kCatalogueSize] = {
    "unkown", "KX31", "KX52", "KX33", "KX64", "KX75", "KX86", "K9MAX", "L3MAX", "KX97", "KX18", "KX65", "KX29",
    "KX71",   "KX41", "KX42", "KX43", "KX44", "KX45", "KX46", "KX47",  "KX48",  "WR21", "WR43", "WR65", "KX49"};
}  // namespace

// Both "no selection" (-1) and the first entry give -1. The entry must lie within the list: 26
// would give 201, which entryForCode() does not know.
int codeForEntry(int entry) {
  if (entry <= 0) return -1;
  if (entry <= 21) return entry;
  if (entry <= 24) return entry + 78;
  return entry + 175;
}

// Code 0 finds the first entry although codeForEntry() never returns 0. A code outside the
// catalogue gives -1, which a combo box takes as no selection.
int entryForCode(int code) {
  if (code == 0) return 0;
  if (code >= 1 && code <= 21) return code;
  if (code >= 100 && code <= 102) return code - 78;
  if (code == 200) return 25;
  return -1;
}

// Expects a code, not a list position: entry 22 has to be passed as 100, since 22 itself gives
// false.
bool zeroCalibrationForCode(int code) {
  switch (code) {
    case 9: case 14: case 15: case 16: case 19: case 100: case 101: case 102:
      return true;
    default:
      return false;
  }
}

// Appends without clearing, so the box must be empty beforehand or positions no longer match the
// entries.
void fillCatalogue(QComboBox *box) {
  for (const char *name : kCatalogueNames) box->addItem(QString::fromLatin1(name));
}

// The close button is matched by its object name, closeBtn. The push buttons' negative vertical
// padding cancels their 16 px border, so the text may lie over the border picture.
QString styleSheet() {
  return QStringLiteral(
      "QToolButton{border:none;}"
      "QToolButton#closeBtn{background-image:url(:/resources/images/close.png);background-repeat:no-repeat;"
      "background-position:center;qproperty-icon:none;}"
      "QToolButton#closeBtn:hover{background-image:url(:/resources/images/close_h.png);}"
      "QToolButton#closeBtn:pressed{background-image:url(:/resources/images/close_p.png);}"
      "QLineEdit,QTextEdit{color:rgb(127,0,63);border:2px groove gray;border-radius:6px;"
      "selection-color:white;selection-background-color:rgb(191,31,127);}"
      // The design gives the buttons a picture only while hovered or pressed; at rest they would
      // be white text on the white panel, so they get a picture of their own.
      "QPushButton{color:white;font:bold 10pt;border-image:url(:/resources/images/button.png) 16 16 16 16;"
      "border-width:16px;padding-top:-16px;padding-bottom:-16px;padding-left:0px;padding-right:0px;"
      "min-height:32px;min-width:60px;}"
      "QPushButton:hover{border-image:url(:/resources/images/button_h.png) 16 16 16 16;}"
      "QPushButton:pressed{border-image:url(:/resources/images/button_p.png) 16 16 16 16;}"
      "QLabel,QCheckBox{color:gray;}");
}

// Paints on the widget itself, so it has to be called from the window's paintEvent(). The outer 10
// px stay free of white for the shadow.
void paintPanel(QWidget *window) {
  QPainter painter(window);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const int width = window->width();
  const int height = window->height();
  painter.fillRect(QRect(10, 10, width - 20, height - 20), Qt::white);
  // Nine outlines fading outwards: alpha 155, 100, 77, 59, 45, 32, 20, 9, 0.
  for (int n = 10; n >= 2; --n) {
    // At n = 2 the value is about -0.6, which the conversion to int cuts to 0; one more outline at
    // n = 1 would give -10, outside the alpha range.
    QColor color(Qt::black);
    color.setAlpha(int(155 - qSqrt(10 - n) * 55));
    painter.setPen(color);
    painter.drawRect(QRect(n, n, width - 2 * n, height - 2 * n));
  }
}

void fitEditorArea(QWidget *window, QLabel *header, QWidget *editorArea, const QList<QWidget *> &keptRight) {
  // The window's style sheet decides the editors' frames and so their sizes.
  window->ensurePolished();
  // Layouts cache their sizes, so the old minimum is discarded before measuring. An area of 400 px
  // needing 430 gives an extra of 30, which area, header and window all gain. A repeated call then
  // finds nothing to add.
  QLayout *layout = editorArea->layout();
  layout->invalidate();
  const int extra = layout->minimumSize().width() - editorArea->width();
  if (extra <= 0) return;
  editorArea->resize(editorArea->width() + extra, editorArea->height());
  // The picture comes before the label's resize: both lines add the extra to the label's present
  // width, so the reverse order would count it twice for the picture.
  header->setPixmap(widenedHeader(header->pixmap(Qt::ReturnByValue), header->width() + extra));
  header->resize(header->width() + extra, header->height());
  // Moved by the same amount, these widgets keep their distance from the window's right edge.
  for (QWidget *widget : keptRight) widget->move(widget->x() + extra, widget->y());
  window->resize(window->width() + extra, window->height());
}

}  // namespace lidarmodelform
