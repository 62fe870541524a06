#pragma once
// The stepping of playback through a loaded play list: which scan each tick of the playback
// timer shows, the previous / next / jump steps and when the previous and next actions are
// available. The main window holds one, applies the enabling to its actions and hands the scan
// of each tick to its scan handler.
//
// Positions count from 0; -1 stands before the first scan. A tick while playing advances only
// once the current position has been shown, so the first scan of a new list, and a scan chosen
// by a step or a jump, is shown before playback moves on.

#include <QString>

class PlaybackCursor {
 public:
  struct Tick {
    int position = -1;    // the scan to show, -1 for none
    bool repeat = false;  // the same scan as the tick before: for display only
  };

  // A new list of 'size' scans: position 0, not shown yet, both steps unavailable.
  void load(int size);
  int size() const { return m_size; }
  int position() const { return m_position; }
  bool isEmpty() const { return m_size == 0; }

  // One tick of the playback timer. Playing: move on (or stay at the last scan) and show it.
  // Paused: show the current scan again.
  Tick tick(bool playing);
  // Pausing makes the steps available that lead somewhere; it disables neither.
  void pause();
  void previous();
  void next();
  // The position the jump dialog chose, 0 .. size-1; the enabling waits for the next step.
  void jumpTo(int position);

  bool previousEnabled() const { return m_previousEnabled; }
  bool nextEnabled() const { return m_nextEnabled; }
  void setStepsEnabled(bool previous, bool next);

  // The one-based position and the size, as the play-position label shows them.
  int shownNumber() const { return m_position + 1; }

 private:
  int m_size = 0;
  int m_position = -1;
  int m_lastShown = -1;  // position handed over by the last tick, -1 for none
  bool m_previousEnabled = false;
  bool m_nextEnabled = false;
};
