/*
 * Hands out one process-wide mutex, created on the first call.
 */
#include "thread_hand_off.h"

namespace thread_hand_off {

std::mutex &handOffMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace thread_hand_off
