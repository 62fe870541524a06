#pragma once
// What the device emulators share: the pseudo-terminal they serve, with its slave published
// under a stable link, and the command-line form of a periodic fault. Independent of src/sdk.

#include <cstdint>
#include <string>

namespace emucommon {

// The master side of a pseudo-terminal in raw 8N1 mode. open() publishes the slave under the
// link (when one is given), re-pointed in one step, so that a driver that opens the link never
// finds it missing while the terminal is re-created (unplug and re-plug).
class PtyTerminal {
 public:
  PtyTerminal() = default;
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal &) = delete;
  PtyTerminal &operator=(const PtyTerminal &) = delete;

  // A new terminal (the previous one closed first); false when it or the link cannot be made.
  bool open(const std::string &linkPath, uint32_t baudRate);
  // Closes the terminal: the driver's side sees a hang-up. The link stays, dangling.
  void close();
  // Removes the link.
  void unlink();
  // Unplugged: the terminal closes and its link goes, as the node of a removed USB adapter does.
  // A dangling link is not enough: the system hands the slave's number to the next terminal
  // that is opened, and a driver would open that one.
  void unplug() {
    close();
    unlink();
  }
  bool isOpen() const { return m_master >= 0; }
  int masterFd() const { return m_master; }
  const std::string &slavePath() const { return m_slavePath; }

 private:
  int m_master = -1;
  // Our own slave descriptor keeps the terminal alive while the driver has it closed; without
  // it the master reads EIO between two opens.
  int m_slaveKeepAlive = -1;
  std::string m_slavePath;
  std::string m_linkPath;
};

// A fault that fires every 'everyS' seconds for 'ms' milliseconds, written "N:MS".
struct Periodic {
  int everyS = 0;
  int ms = 0;
};
bool parsePeriodic(const char *text, Periodic &out);

// Monotonic microseconds.
int64_t nowUs();

}  // namespace emucommon
