#include "qcom_check_box.h"

#include <QMouseEvent>

QComCheckBox::QComCheckBox(QWidget *parent) : QComboBox(parent) { m_pressTimer.start(); }

void QComCheckBox::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    emit clicked();
  } else if (event->button() == Qt::RightButton) {
    emit rightClicked();
    m_pressTimer.restart();
  }
  QComboBox::mousePressEvent(event);
}

void QComCheckBox::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton && m_pressTimer.elapsed() > kLongPressMs) {
    emit timeoutClicked();
    m_pressTimer.restart();
  }
  QComboBox::mouseReleaseEvent(event);
}
