#pragma once
// Calls queued to an object of another thread, marked as hand-overs for the thread sanitizer
// (sdk/thread_handover.h): Qt's event queue orders them, but out of the sanitizer's sight. What
// the sending thread wrote before the call (the call's captures among it) is seen as written
// before what the receiving thread does in it. Nothing is added to builds without the sanitizer.

#include "thread_handover.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace thread_hand_off {

// Queues call to run on receiver's thread.
template <typename Call>
void post(QObject *receiver, Call call) {
  auto queued = [receiver, call = std::move(call)]() mutable {
    SCANVALE_HANDOVER_ACQUIRE(receiver);
    call();
  };
  SCANVALE_HANDOVER_RELEASE(receiver);
  // Qt's copy of the call is made here and used and freed on the receiving thread.
  SCANVALE_HANDOVER_UNTRACKED_BEGIN();
  QMetaObject::invokeMethod(receiver, std::move(queued), Qt::QueuedConnection);
  SCANVALE_HANDOVER_UNTRACKED_END();
}

}  // namespace thread_hand_off
