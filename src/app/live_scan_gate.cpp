#include "live_scan_gate.h"

LiveScanGate::LiveScanGate(int perModule) : m_perModule(perModule > 0 ? perModule : 1) {}

bool LiveScanGate::admit(int module) {
  std::atomic<int> &underWay = m_underWay[slotOf(module)];
  int now = underWay.load();
  do {
    if (now >= m_perModule) {
      m_dropped.fetch_add(1);
      return false;
    }
  } while (!underWay.compare_exchange_weak(now, now + 1));
  m_crossed.fetch_add(1);
  return true;
}

void LiveScanGate::delivered(int module) {
  // Never below zero: a scan that crossed before the gate existed is not one of its own.
  std::atomic<int> &underWay = m_underWay[slotOf(module)];
  int now = underWay.load();
  while (now > 0 && !underWay.compare_exchange_weak(now, now - 1)) {
  }
}
