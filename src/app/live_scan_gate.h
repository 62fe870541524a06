#pragma once
// Bounds the live scans under way from the acquisition task to the GUI thread. Each scan
// crosses as a queued call that holds a copy of it; were the GUI thread to fall behind (three
// modules of 7200-point scans at 15 Hz are several megabytes a second), those calls would pile
// up without limit and the views would lag ever further behind the device. The gate lets at
// most a few scans of each module be under way: a scan beyond that is dropped before it crosses,
// as the view could not show it before newer ones, and is counted.
//
// admit() runs on the acquisition task, delivered() on the GUI thread; the counts are atomic.

#include <atomic>
#include <cstdint>

class LiveScanGate {
 public:
  static constexpr int kModules = 3;
  // One scan being handled and one waiting: enough to ride out a short stall of the GUI thread
  // without building a backlog.
  static constexpr int kDefaultPerModule = 2;

  explicit LiveScanGate(int perModule = kDefaultPerModule);

  // True when a scan of 'module' may cross now; false when it is dropped (and counted). A module
  // outside 0..2 counts as module 0, as the scan handler takes it.
  bool admit(int module);
  // A scan of 'module' that crossed has reached the GUI thread.
  void delivered(int module);

  // Totals since construction: scans that crossed, scans dropped at the gate.
  uint64_t crossed() const { return m_crossed.load(); }
  uint64_t dropped() const { return m_dropped.load(); }
  // Scans of 'module' under way now.
  int underWay(int module) const { return m_underWay[slotOf(module)].load(); }

 private:
  static int slotOf(int module) { return module >= 0 && module < kModules ? module : 0; }

  const int m_perModule;
  std::atomic<int> m_underWay[kModules] = {};
  std::atomic<uint64_t> m_crossed{0};
  std::atomic<uint64_t> m_dropped{0};
};
