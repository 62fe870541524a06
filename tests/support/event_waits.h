#pragma once
// Waits for the event loop's own milestones instead of sleeping: an event queued behind the
// others handled, a timer's tick come and its handler run, however late a loaded machine
// delivers them.

#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <functional>
#include <memory>

// Counts the rounds of one of an object's own timers (QObject::startTimer).
class TimerTicks : public QObject {
 public:
  // 'timerId' is asked at every timer event, so a timer the object restarts under a new id is
  // still the one counted.
  TimerTicks(QObject *target, std::function<int()> timerId) : m_target(target), m_timerId(std::move(timerId)) {
    m_target->installEventFilter(this);
  }
  ~TimerTicks() override { m_target->removeEventFilter(this); }

  // Rounds delivered so far. The filter sees an event before the object does, but a wait that
  // polls this between event-loop passes only sees the count once the object's handler has run.
  int count() const { return m_count; }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == m_target && event->type() == QEvent::Timer) {
      const int id = static_cast<QTimerEvent *>(event)->timerId();
      if (id > 0 && id == m_timerId()) ++m_count;
    }
    return false;
  }

 private:
  QObject *m_target;
  std::function<int()> m_timerId;
  int m_count = 0;
};

// Counts the paint events a widget has been sent.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Waits until an event posted to the GUI thread now has been handled: everything queued there
// before it (the scans a task emitted before it ended) has been delivered by then.
// The flag is shared with the posted call, which may still come after a wait that timed out.
inline bool deliverQueuedEvents(QObject *context, int timeoutMs = 30000) {
  const auto delivered = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(context, [delivered] { *delivered = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&delivered] { return *delivered; }, timeoutMs);
}

// Runs the event loop until 'rounds' rounds of a timer started now with 'intervalMs' have come.
// A timer of the window's with the same interval that was meant to stop before now would have
// ticked (and its handler run) before the second of them, however late a loaded machine runs
// them: Qt delivers timers in the order they fall due.
inline bool passTimerRounds(int intervalMs, int rounds = 2) {
  QTimer marker;
  marker.setTimerType(Qt::CoarseTimer);
  int seen = 0;
  QObject::connect(&marker, &QTimer::timeout, [&seen] { ++seen; });
  marker.start(intervalMs);
  return QTest::qWaitFor([&seen, rounds] { return seen >= rounds; }, intervalMs * rounds + 30000);
}
