#pragma once
// A pseudo-terminal pair for device tests: the test (or an emulator) holds the master side, the
// code under test opens the slave, either by its /dev/pts path or through a stable symbolic link.
// hangUp() closes the master (the slave side sees a hang-up) and removes the link, as an unplugged
// USB adapter's node goes; recreate() makes a new pair and points the same link at the new slave,
// as a re-plugged adapter would.

#include <string>

class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair &) = delete;
  PtyPair &operator=(const PtyPair &) = delete;

  // Opens a new pair in raw mode; with a non-empty linkPath, points that link at the slave.
  bool open(const std::string &linkPath = std::string());
  // Closes the master and removes the link until recreate().
  void hangUp();
  // A new pair under the same link, re-pointed in one step when the old pair is still open.
  bool recreate();
  void close();

  int masterFd() const { return m_master; }
  const std::string &slavePath() const { return m_slavePath; }
  const std::string &linkPath() const { return m_linkPath; }

  // Raw I/O on the master side. write() writes everything or fails; read() waits up to timeoutMs
  // for the first byte and returns what it got (possibly nothing).
  bool write(const std::string &bytes);
  std::string read(size_t maxBytes, int timeoutMs);
  // Reads until exactly n bytes arrived or timeoutMs passed.
  std::string readExactly(size_t n, int timeoutMs);

 private:
  void closeDescriptors();

  int m_master = -1;
  int m_slaveKeepAlive = -1;  // keeps the slave side configured while nobody else has it open
  std::string m_slavePath;
  std::string m_linkPath;
};
