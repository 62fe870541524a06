#pragma once
// Tells a left press, a right press and a right press held for more than two seconds apart, for
// the widgets and actions that react to each differently. The hold is timed on a monotonic
// clock, so a change of the wall clock neither fires nor swallows it.

#include <QtGlobal>
#include <qnamespace.h>

#include <functional>

class PressTiming {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<qint64()>;
  static Clock steadyClock();

  // A right button released more than this (ms) after the hold began counts as a long press.
  static constexpr qint64 kLongPressMs = 2000;

  enum class Press { Other, Left, Right };

  // The hold begins at construction.
  explicit PressTiming(Clock clock = steadyClock());

  // What a press of 'button' is; a right press begins the hold anew.
  Press press(Qt::MouseButton button);
  // Whether a release of 'button' ends a long right press; a long press begins the hold anew.
  bool isLongRelease(Qt::MouseButton button);

 private:
  Clock m_clock;
  qint64 m_holdStartMs;
};
