/*
 * Keeps the installed sink in one atomic pointer; record uses the pointer its caller already
 * loaded, so a concurrent install cannot null it mid-call.
 */
#include "handover_trace.h"

#include <chrono>

namespace handover_trace {

namespace detail {
std::atomic<Sink> sink{nullptr};

void record(Sink target, Stage stage) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  target(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
}  // namespace detail

void install(Sink target) { detail::sink.store(target); }

}  // namespace handover_trace
