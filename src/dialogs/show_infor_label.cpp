#include "show_infor_label.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

ShowInforLabel::ShowInforLabel(QWidget *parent) : QLabel(parent) {}

void ShowInforLabel::setOpacity(double opacity) {
  m_opacity = opacity;
  update();
}

void ShowInforLabel::setWindowVisable() {
  hide();
  m_opacity = 1.0;
}

void ShowInforLabel::paintEvent(QPaintEvent *) {
  const int boxWidth = fontMetrics().horizontalAdvance(text()) + 30;
  const QRectF box(2, 10, boxWidth, 20);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(m_opacity);
  painter.setBrush(Qt::white);
  QFont font = QApplication::font();
  font.setPointSize(12);
  painter.setFont(font);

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
