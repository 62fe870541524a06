/*
 * Classifies mouse buttons and measures a hold as the difference between two clock readings, the
 * earlier one kept in m_holdStartMs.
 */
#include "press_timing.h"

#include <QElapsedTimer>

PressTiming::Clock PressTiming::steadyClock() {
  return [] {
    static QElapsedTimer clock = [] {
      QElapsedTimer timer;
      timer.start();
      return timer;
    }();
    return clock.elapsed();
  };
}

// m_holdStartMs is initialised by calling m_clock, so m_clock must stay declared before it in the
// class.
PressTiming::PressTiming(Clock clock) : m_clock(std::move(clock)), m_holdStartMs(m_clock()) {}

PressTiming::Press PressTiming::press(Qt::MouseButton button) {
  if (button == Qt::LeftButton) return Press::Left;
  if (button != Qt::RightButton) return Press::Other;
  m_holdStartMs = m_clock();
  return Press::Right;
}

bool PressTiming::isLongRelease(Qt::MouseButton button) {
  if (button != Qt::RightButton || m_clock() - m_holdStartMs <= kLongPressMs) return false;
  m_holdStartMs = m_clock();
  return true;
}
