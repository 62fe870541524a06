/*
 * Steps a position through a list and decides when a step back or on is offered. load() comes
 * first; tick() then compares the position with the last one shown to decide whether to advance.
 * Steps and jumps therefore only move the position and leave the showing to the next tick.
 */
#include "playback_cursor.h"

#include <algorithm>

void PlaybackCursor::load(int size) {
  m_size = std::max(size, 0);
  m_position = m_size > 0 ? 0 : -1;
  m_lastShown = -1;
  m_previousEnabled = false;
  m_nextEnabled = false;
}

PlaybackCursor::Tick PlaybackCursor::tick(bool playing) {
  Tick result;
  if (m_size == 0) return result;
  if (playing) {
    // With 3 scans, playing ticks give 0, 1, 2, then 2 again as a repeat.
    if (m_position < 0 || m_position == m_lastShown) ++m_position;
    // Playback stays on the last scan and does not stop.
    if (m_position >= m_size) m_position = m_size - 1;
  }
  if (m_position < 0 || m_position >= m_size) return result;
  result.position = m_position;
  result.repeat = m_position == m_lastShown;
  m_lastShown = m_position;
  return result;
}

void PlaybackCursor::pause() {
  if (m_size == 0) return;
  if (m_position < m_size - 1) m_nextEnabled = true;
  if (m_position > 0) m_previousEnabled = true;
}

void PlaybackCursor::previous() {
  --m_position;
  if (m_position < 0) {
    m_position = -1;
    m_previousEnabled = false;
  } else {
    m_previousEnabled = true;
  }
  if (!m_nextEnabled && m_position >= 0) m_nextEnabled = true;
}

void PlaybackCursor::next() {
  ++m_position;
  if (m_position < m_size) {
    m_nextEnabled = true;
  } else {
    // Past the end: the position returns to the last scan, and only now is the next step disabled.
    m_position = m_size - 1;
    m_nextEnabled = false;
  }
  if (!m_previousEnabled && m_position > 0) m_previousEnabled = true;
}

void PlaybackCursor::jumpTo(int position) {
  if (m_size == 0) return;
  m_position = std::min(std::max(position, 0), m_size - 1);
}

void PlaybackCursor::setStepsEnabled(bool previous, bool next) {
  m_previousEnabled = previous;
  m_nextEnabled = next;
}
