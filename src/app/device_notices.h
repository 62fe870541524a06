#pragma once
// Which of the device's reports are news worth a toast. The device repeats itself: every scan
// carries its fault flags, a reconnection reports each failed reopen, a stream fault comes back
// every few hundred milliseconds while it lasts; posted as they come, the same toast would stack
// up the screen and come again every few seconds. So a device fault is news when it appears, and
// a reconnection or stream state when it differs from the last one of its kind. A fault that a
// filled debug block no longer shows has cleared (it is told again should it come back); a
// reconnected device streams afresh, so its next stream state is news; a new connection starts
// over. Once the program stops the device, the link's states are no news at all until the next
// connection: the stop waits for the device's last read, which may end in a time-out and start a
// reconnection, and states sent before the stop may still be on their way to the GUI thread.
//
// GUI thread only.

#include <QString>
#include <QStringList>

#include <optional>

class DeviceNotices {
 public:
  // The faults one scan's debug block shows, of which those that are news are returned.
  // 'blockFilled': the block is filled (it carries the device's identity), so a fault that it
  // does not show is not there any more; an empty list from a block that is not filled yet
  // says nothing.
  QStringList newFaults(const QStringList &faults, bool blockFilled);
  bool autoConnectStateIsNews(int state);
  bool parsingStateIsNews(int state);
  // A new connection: everything the device reports is news again.
  void restart();
  // The program stops the device (a disconnect, the frequency gauge, the zero save, the window
  // closing): until restart() the link's reconnection and stream states are not shown at all,
  // neither in a toast nor in the busy box.
  void stop() { m_stopped = true; }
  bool linkStatesShown() const { return !m_stopped; }

 private:
  bool m_stopped = false;
  QStringList m_faults;
  std::optional<int> m_autoConnectState;
  std::optional<int> m_parsingState;
};
