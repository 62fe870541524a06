/*
 * Reports presses and long right holds as signals, then hands each event on to QComboBox.
 */
#include "qcom_check_box.h"

#include <QMouseEvent>

QComCheckBox::QComCheckBox(QWidget *parent) : QComboBox(parent) {}

void QComCheckBox::mousePressEvent(QMouseEvent *event) {
  switch (m_timing.press(event->button())) {
    case PressTiming::Press::Left: emit clicked(); break;
    case PressTiming::Press::Right: emit rightClicked(); break;
    case PressTiming::Press::Other: break;
  }
  // Runs after the signals, so a directly connected slot can refill the list before the popup
  // opens.
  QComboBox::mousePressEvent(event);
}

void QComCheckBox::mouseReleaseEvent(QMouseEvent *event) {
  if (m_timing.isLongRelease(event->button())) emit timeoutClicked();
  QComboBox::mouseReleaseEvent(event);
}
