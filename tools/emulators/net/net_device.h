#pragma once
// What the two network lidar emulators (PLX and WQ) have in common, written from the device's
// side of the protocols and sharing no code with the drivers:
//   - a TCP configuration service on <address>:<configPort> that answers "name=value" lines:
//     a line "name=(null)" reads the key and is answered "name=<value>\n", any other value
//     writes it and is answered with the value the device now holds; keys the device does not
//     know get no answer;
//   - a UDP stream of scan frames, sent from <address> to the data destination, paced by the
//     motor speed (key motor_rpm, revolutions per minute) while the subclass says it streams;
//   - the scene both draw (a room with a target panel and an open doorway);
//   - scripted faults on both sides.
//
// Every address involved is a loopback address (127.0.0.0/8): the device serves only on one,
// and it never sends a datagram to a destination outside loopback, whatever it is told.
//
// One worker thread serves the listener, the connections, the delayed sends and the stream;
// the public operations may be called from any thread.

#include "emulator_common.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace netemu {

// Range (mm, 0 = no return) and intensity (0..255) the scene gives the ray at angleDeg
// (counter-clockwise from the lidar's zero direction). The room's walls lie at x = +5000,
// x = -3000, y = +2500 and y = -3500 mm; a target panel at y = +1500 mm covers
// -300 <= x <= 300 mm (about 78.7 to 101.3 degrees) and returns 220; an open doorway between
// 200 and 210 degrees returns nothing. Wall intensities vary smoothly between 60 and 140.
double sceneRangeMm(double angleDeg);
int sceneIntensity(double angleDeg);

// True for a dotted IPv4 address in 127.0.0.0/8.
bool isLoopbackAddress(const std::string &dotted);

// Faults that change the content of a frame; the subclass applies them when it builds one.
struct FrameFaults {
  bool badMagic = false;
  bool oversizedCount = false;  // the point count announces more points than the datagram holds
  bool reversedAngles = false;  // the end angle lies below the start angle
  bool spoofed = false;         // a frame for the spoofed sender: every range 42 mm
};

class Device : public emucommon::FaultSwitches {
 public:
  struct Options {
    // Loopback address to serve on; empty: the first free one of 127.0.0.2 to 127.0.0.199 (the
    // ones above are left for addresses where nothing listens).
    std::string address;
    uint16_t configPort = 0;      // 0: the subclass's default
    std::string dataHost = "127.0.0.1";  // where scan datagrams go at first
    uint16_t dataPort = 8080;
  };

  Device();
  ~Device() override;

  // Binds the listener and the data socket and starts the worker. False when no loopback
  // address could be bound (or the given one is not loopback). Keys not set before keep the
  // device's defaults; dataRecvIp, dataRecvPort and deviceIp always follow the options and the
  // address.
  bool start(const Options &options);
  void stop();
  std::string address() const;
  uint16_t configPort() const;

  // --- configuration keys -------------------------------------------------------------------
  void setKey(const std::string &name, const std::string &value);
  std::string key(const std::string &name) const;
  void removeKey(const std::string &name);  // the device no longer knows the key
  // Every line received on the configuration service, without its line end, in order.
  std::vector<std::string> receivedLines() const;
  void clearReceived();

  // --- configuration faults -----------------------------------------------------------------
  // Answers for key 'name' come under 'otherName' instead.
  void answerUnderName(const std::string &name, const std::string &otherName);
  // Writes are applied but not answered.
  void setWritesUnanswered(bool on);
  // Every answer is sent in two pieces, the second 'gapMs' later.
  void setSplitAnswers(int gapMs);
  // After the next answer, one more line follows 'delayMs' later, unasked.
  void sendStrayLineAfterNextAnswer(const std::string &line, int delayMs);
  // Every answer waits 'delayMs' before it is sent.
  void setAnswerDelay(int delayMs);
  // hangUpFor closes the listener and every connection and refuses connections until the device
  // is back; with silenceFor and reappear, see FaultSwitches.
  int connectionsAccepted() const;

  // --- stream faults (each applies to the next 'frames' frames) ------------------------------
  void injectBadMagic(int frames = 1);
  void injectShortDatagrams(int frames = 1);  // every datagram of the frame cut to 10 bytes
  void injectOversizedCount(int frames = 1);
  void injectReversedAngles(int frames = 1);
  // The next frames also go out from another loopback address, with every range 42 mm.
  void injectSpoofedFrames(int frames = 1);
  std::string spoofAddress() const;

  bool streaming() const;
  uint64_t framesSent() const;
  uint64_t revolutionsSent() const;
  // Datagrams not sent because the destination was not a loopback address.
  uint64_t refusedDestinations() const;

 protected:
  struct Client {
    int fd = -1;
    std::vector<uint8_t> input;
  };

  // --- hooks, all called on the worker thread with m_mutex held -------------------------------
  virtual uint16_t defaultConfigPort() const = 0;
  virtual bool streamingLocked() const = 0;
  virtual int framesPerRevolutionLocked() const = 0;
  // The datagrams of frame 'index' (0 .. framesPerRevolution-1) of the current revolution.
  virtual std::vector<std::vector<uint8_t>> buildFrameLocked(int index, const FrameFaults &faults) = 0;
  // Where the stream goes now.
  virtual bool destinationLocked(std::string &host, uint16_t &port) const = 0;
  // Binary commands on the configuration connection: the number of bytes taken from 'bytes',
  // 0 when more bytes are needed, -1 when the input is not a binary command (a text line).
  virtual long handleBinaryLocked(Client &, const uint8_t *, size_t) { return -1; }
  // A write to a known key: the value to keep (return the old one to refuse the new).
  virtual std::string acceptWriteLocked(const std::string &name, const std::string &value);
  // A key was written (after acceptWriteLocked).
  virtual void keyWrittenLocked(const std::string &) {}
  // The device has its address and keys; called by start() before the worker runs.
  virtual void startedLocked() {}

  // Queues bytes for a connection, after the answer delay, split when asked to; only for
  // answers (the stray-line fault follows them).
  void answerLocked(Client &client, const std::vector<uint8_t> &bytes);
  int32_t intKeyLocked(const std::string &name, int32_t fallback) const;
  int64_t nowUs() const;
  int64_t startUs() const { return m_startUs; }

  // m_mutex (FaultSwitches) guards everything below and the subclasses' state.
  std::map<std::string, std::string> m_keys;

 private:
  struct Delayed {
    int64_t dueUs;
    int fd;
    std::vector<uint8_t> bytes;
  };

  void goAwayLocked() override;
  bool comeBackLocked() override;
  void run();
  bool openListener();
  void closeConnections();
  void handleInput(Client &client);
  void handleLine(Client &client, const std::string &line);
  void sendDueLocked(int64_t now);
  void sendFrameLocked();
  void sendDatagrams(int fd, const std::vector<std::vector<uint8_t>> &datagrams, const sockaddr_in &to);
  void takeFault(int &counter, bool &flag);
  int64_t frameIntervalUsLocked() const;

  Options m_options;
  std::string m_address;
  std::string m_spoofAddress;
  uint16_t m_configPort = 0;
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  int m_listener = -1;
  int m_dataSocket = -1;
  int m_spoofSocket = -1;
  std::deque<Client> m_clients;
  std::deque<Delayed> m_delayed;
  std::vector<std::string> m_lines;
  int m_accepted = 0;

  std::map<std::string, std::string> m_renamed;
  bool m_writesUnanswered = false;
  int m_splitGapMs = 0;
  int m_answerDelayMs = 0;
  std::string m_strayLine;
  int m_strayDelayMs = 0;

  int64_t m_startUs = 0;
  int64_t m_nextFrameUs = 0;
  int m_frameIndex = 0;
  int m_badMagic = 0, m_short = 0, m_oversized = 0, m_reversed = 0, m_spoofed = 0;
  uint64_t m_frames = 0;
  uint64_t m_revolutions = 0;
  uint64_t m_refused = 0;
};

}  // namespace netemu
