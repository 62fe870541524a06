/*
 * Passes each forwarded press and release to one PressTiming, so a long right hold emits
 * rightClicked at the press and then timeoutClicked at the release.
 */
#include "qcheck_action.h"

#include <QMouseEvent>

QCheckAction::QCheckAction(QObject *parent, PressTiming::Clock clock) : QAction(parent), m_timing(std::move(clock)) {}

void QCheckAction::mousePressEvent(QMouseEvent *event) {
  switch (m_timing.press(event->button())) {
    case PressTiming::Press::Left: emit clicked(); break;
    case PressTiming::Press::Right: emit rightClicked(); break;
    case PressTiming::Press::Other: break;
  }
}

void QCheckAction::mouseReleaseEvent(QMouseEvent *event) {
  if (m_timing.isLongRelease(event->button())) emit timeoutClicked();
}
