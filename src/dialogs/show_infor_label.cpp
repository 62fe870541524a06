#include "show_infor_label.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

ShowInforLabel::ShowInforLabel(QWidget *parent) : QLabel(parent) {}

void ShowInforLabel::setOpacity(double opacity) {
  m_opacity = opacity;
  update();
}

namespace {
constexpr int kBoxPaddingPx = 30;
constexpr int kOutlinePx = 4;  // the 2 px pen and the box's offset from the left edge
constexpr int kHeightPx = 40;

int boxWidthFor(const QString &text) {
  return QFontMetrics(ShowInforLabel::textFont()).horizontalAdvance(text) + kBoxPaddingPx;
}
}  // namespace

QFont ShowInforLabel::textFont() {
  QFont font = QApplication::font();
  font.setPointSize(12);
  return font;
}

QSize ShowInforLabel::sizeForText(const QString &text) {
  return QSize(boxWidthFor(text) + kOutlinePx, kHeightPx);
}

void ShowInforLabel::showEvent(QShowEvent *event) {
  resize(size().expandedTo(sizeForText(text())));
  QLabel::showEvent(event);
}

void ShowInforLabel::setWindowVisable() {
  hide();
  m_opacity = 1.0;
}

void ShowInforLabel::paintEvent(QPaintEvent *) {
  // Measured in the font the text is painted in, so that a long hint stays inside its box.
  const QRectF box(2, 10, boxWidthFor(text()), 20);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(m_opacity);
  painter.setBrush(Qt::white);
  painter.setFont(textFont());

  painter.setPen(QPen(Qt::black, 2));
  painter.drawRoundedRect(box, 20, 20, Qt::AbsoluteSize);

  QPainterPath pointer;
  pointer.setFillRule(Qt::OddEvenFill);
  pointer.moveTo(20, 0);
  pointer.lineTo(25, 20);
  pointer.lineTo(35, 20);
  pointer.closeSubpath();
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPath(pointer);

  // Drawn again without a pen so that the box covers the pointer's base.
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(box, 20, 20, Qt::AbsoluteSize);

  painter.setPen(Qt::red);
  painter.drawText(QPointF(12, 25), text());
}
