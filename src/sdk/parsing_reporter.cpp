/*
 * Hands stream states to a callback, at once or limited by a clock that already runs from
 * construction.
 */
#include "parsing_reporter.h"

#include "thread_helpers.h"

namespace kvlidar {

ParsingReporter::ParsingReporter(const ParsingCallback &callback, int64_t intervalMs)
    : m_callback(callback), m_intervalMs(intervalMs), m_lastMs(getTickMs()) {}

bool ParsingReporter::report(int32_t state) {
  if (!m_callback) return false;
  m_callback(state);
  return true;
}

bool ParsingReporter::reportLimited(int32_t state) {
  if (!m_callback) return false;
  const int64_t now = getTickMs();
  int64_t last = m_lastMs.load();
  // A failed exchange reloads 'last', so the interval is tested again and only one of two racing
  // reports gets through.
  do {
    if (now - last < m_intervalMs) return false;
  } while (!m_lastMs.compare_exchange_weak(last, now));
  m_callback(state);
  return true;
}

void ParsingReporter::restartClock() { m_lastMs = getTickMs(); }

}  // namespace kvlidar
