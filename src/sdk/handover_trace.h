#pragma once
// Steady-clock stamps of the hand-overs a scan passes on its way from the channel to the window,
// for finding where the time goes between a packet's last byte and the window's slot. Nothing is
// recorded unless a sink is installed (a benchmark installs one); then each stage costs one
// clock read and the sink's call, on whichever thread reaches the stage.

#include <atomic>
#include <cstdint>

namespace handover_trace {

enum Stage : uint8_t {
  PacketRead,  // the driver has read the last byte of the packet that completes a batch
  Published,   // the batch is in the node buffer and its reader woken
  Fetched,     // the front class's fetch returned with it
  Converted,   // the front class has turned it into a LaserScan
  Emitted,     // the acquisition task hands the scan to the window's thread
  Delivered,   // the window's slot begins with it on the GUI thread
  Handled,     // the window's slot has shown it
  StageCount,
};

// Called with the stage and the steady clock in ns. Must be quick and thread-safe.
using Sink = void (*)(Stage stage, int64_t steadyNs);

// Installs a sink (nullptr removes it). Stages reached while a sink changes may go either way.
void install(Sink sink);

namespace detail {
extern std::atomic<Sink> sink;
void record(Sink sink, Stage stage);
}  // namespace detail

inline void mark(Stage stage) {
  if (Sink sink = detail::sink.load(std::memory_order_relaxed)) detail::record(sink, stage);
}

}  // namespace handover_trace
