#pragma once
// Calls queued to an object of another thread synchronise inside Qt's event queue, whose locks
// a thread sanitizer cannot see in the uninstrumented library. The calls made here also pass
// through a lock of ours on both sides, so that what the sending thread wrote before the call
// (the call's captures among it) is seen as written before what the receiving thread does in
// it. Costs one uncontended lock on each side.

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace thread_hand_off {

std::mutex &handOffMutex();

// Takes and releases the lock: what this thread wrote before is handed to the next thread that
// passes, and what the last thread to pass wrote is handed to this one.
inline void pass() { std::lock_guard<std::mutex> lock(handOffMutex()); }

// Queues call to run on receiver's thread. The sender holds the lock while the call and its
// captures are made and queued; the receiver takes it before reading them.
template <typename Call>
void post(QObject *receiver, Call call) {
  std::lock_guard<std::mutex> lock(handOffMutex());
  QMetaObject::invokeMethod(
      receiver,
      [call = std::move(call)]() mutable {
        pass();
        call();
      },
      Qt::QueuedConnection);
}

}  // namespace thread_hand_off
