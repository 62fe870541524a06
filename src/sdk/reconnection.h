#pragma once
// Automatic reconnection after a driver has lost its device, as a scan thread runs it: close the
// lost channel, back off, reopen until the port is back, restart the device, and report every
// stage through the auto-connect states. What closing, reopening and restarting mean belongs to
// the driver (ReconnectionSteps); the back-off, the order of the checks, the last attempt and the
// states are the same for every series and live here once.
//
// A device scans again when its stream brings a good batch, not when it answers its start: a
// device that answers every command but sends nothing is still lost, and each restart it answers
// is an attempt that failed once the stream has been waited for as long as the scan loop waits
// before it reconnects. So the states say "reconnected" only when scans come, and such a device
// is given up after as many attempts as one that answers nothing.
//
// A device that was reached as often as it is allowed without scanning again is given up: the
// program is told (state -1), and the stream is read for as long again, so that a device which
// comes back by itself meanwhile (a silence that ends, a start whose answer was lost) is taken
// back without a new connect. Then the scan thread ends and the program stops. The decision is
// the scan thread's alone: it never says "reconnected" after it, and what the program stops is
// a device that sent nothing until then.
//
// A reconnection that ended with scans leaves the next one the device's whole allowance and the
// shortest back-off: the batch that ended it is a good batch, however soon the next outage comes.
//
// Runs on the scan thread. It goes on only while auto-reconnect is on and the scan thread is
// wanted (the scanning flag): a stop, a command that stops the scan thread, or the destructor
// ends it at its next check, and every sleep is cut short within a few milliseconds, so nobody
// who joins the scan thread waits for a whole back-off. Called off, it ends without a further
// state: whoever stopped it knows, and the program is not told of an outage it no longer has.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ChannelDevice;

namespace kvlidar {

class DriverInterface;

struct BackoffPolicy {
  // Attempt i of one reconnection (counted since the last good batch, which the end of a
  // reconnection is) sleeps min(i, attemptCap) x attemptStepMs before it reopens.
  int64_t attemptStepMs = 500;
  int attemptCap = 10;
  // The k-th failed reopen of an attempt sleeps min(k, reopenCap) x reopenStepMs.
  int64_t reopenStepMs = 200;
  int reopenCap = 25;
  // Pause between a reopened port and the device's restart.
  int64_t settleMs = 100;
  // Attempts whose channel opened again but that brought no good batch since the last one: a
  // device that is there but never scans again (silent, or answering nothing) is given up after
  // this many, as the user would otherwise wait behind the reconnection for ever. Attempts that
  // found no port (an unplugged device) do not count: it may still be plugged in again.
  int reachedAttemptCap = 5;
  // Once the last attempt failed, how long the stream is read before the program is told that
  // the reconnection gave up: a device that already streams again shows within a few packets.
  int64_t lastLookMs = 250;
  // After giving up, the stream is read in turns of this length for the stream's patience (see
  // Reconnection::setStreamPatience), or until the scan thread is stopped; a turn whose read
  // failed at once (the channel gone) is waited out, so that nothing spins.
  int64_t listenTurnMs = 1000;
};

// The driver's side of a reconnection.
class ReconnectionSteps {
 public:
  enum class Restart {
    Started,      // the device scans again
    NextAttempt,  // close and reopen once more (after the next back-off), unless this was the last
    GiveUp,       // end without a further state; scanning is cleared
  };

  virtual ~ReconnectionSteps() = default;
  // An auto-connect state (AutoConnectState and the series' own codes).
  virtual void report(int32_t state) = 0;
  // Once per reconnection, right after state 1.
  virtual void begin(int /*failure*/) {}
  // Closes the lost channel at the start of every attempt. False when nothing is left to
  // reconnect: the reconnection then ends without a further state.
  virtual bool closeChannel(int failure) = 0;
  // One try to open the channel again; true when it opened.
  virtual bool reopen() = 0;
  // After each failed reopen, before its sleep.
  virtual void reopenFailed() {}
  virtual bool connected() = 0;
  // Restarts the device on the reopened channel. May replace 'failure', which the next
  // attempt's closeChannel receives.
  virtual Restart restart(int &failure) = 0;
  // After the last attempt: reads the device's stream for up to about timeoutMs and says whether
  // a good batch came, which the scan loop then goes on from. Nothing is sent to the device.
  virtual bool listen(uint32_t /*timeoutMs*/) { return false; }
  // After a restart the device answered: one read of its stream within timeoutMs, true when it
  // brought a good batch. What a start sets on the device (the motor line) is already set.
  virtual bool streamsAgain(uint32_t timeoutMs) { return listen(timeoutMs); }
};

class Reconnection {
 public:
  Reconnection(std::atomic<bool> &scanning, std::atomic<bool> &autoReconnect,
               BackoffPolicy policy = BackoffPolicy());
  Reconnection(const Reconnection &) = delete;
  Reconnection &operator=(const Reconnection &) = delete;

  // 0 when the device scans again (a good batch came, and the counts start afresh); -2 when the
  // reconnection gave up or was called off (scanning is cleared when it was called off while
  // reopening or restarting, as the loop then must not go on). States: 1 at the start, 2 after
  // every failed reopen, 8 when the device is reached for the last time allowed (before its
  // restart), 0 when a good batch came after a restart, -1 when the device was reached
  // reachedAttemptCap times since the last good batch without scanning again. Then the stream
  // is read for the stream's patience (unless the scan thread is stopped first), and a good
  // batch meanwhile is reported with 0 and returns 0. Nothing is reported once the
  // reconnection was called off, nor at all when it was called off before it began.
  int run(ReconnectionSteps &steps, int failure);

  // How long the scan loop waits for a stream before it reconnects: 'reads' reads of up to
  // readMs each. A restart the device answered is given as long to bring a good batch, and so
  // is a device after the give-up. Set by the scan loop before it runs; 2 reads of 1000 ms until
  // then.
  void setStreamPatience(uint32_t readMs, int reads);

  // True while the reconnection may go on: auto-reconnect on and the scan thread wanted.
  bool mayGoOn() const;
  // Sleeps up to ms; false (at once) when the reconnection may no longer go on.
  bool sleep(int64_t ms) const;
  bool reconnecting() const { return m_reconnecting; }

  // Back-off attempts since the last good batch (the one that ended a reconnection included).
  int retryCount() const { return m_retryCount; }
  // Attempts since the last good batch that reopened the channel.
  int reachedAttempts() const { return m_reachedAttempts; }
  // A good batch: the next reconnection starts with the shortest back-off again, and with the
  // device's full allowance of attempts.
  void resetAfterGoodBatch();

  // The driver error for a device whose channel is being closed with 'waitingBytes' still
  // queued. The bytes are counted since the last good batch: none at all means the device went
  // silent (15, "Device Failed"); a multiple of 7 is what a blocked device leaves behind
  // (14, "Device Block"); anything else a trembling one (16, "Device Tremble").
  int32_t lostDeviceError(size_t waitingBytes);

 private:
  // The device was reached as often as allowed: the end of the reconnection, see run().
  int lastChance(ReconnectionSteps &steps);
  // A good batch ended the reconnection: 0, told, with the counts started afresh.
  int scansAgain(ReconnectionSteps &steps);
  // After a restart the device answered: whether its stream brings a good batch within the
  // stream's patience.
  bool streamConfirmed(ReconnectionSteps &steps);

  std::atomic<bool> &m_scanning;
  std::atomic<bool> &m_autoReconnect;
  const BackoffPolicy m_policy;
  std::atomic<bool> m_reconnecting{false};
  // Scan thread only.
  uint32_t m_patienceReadMs = 1000;
  int m_patienceReads = 2;
  int m_retryCount = 0;
  int m_reachedAttempts = 0;
  uint64_t m_bytesSeen = 0;
};

// The steps a serial driver's reconnection shares around its channel; the driver adds how it
// sends its start, reads its stream and switches its motor on (and what it asks the device before
// the start). The channel is closed and deleted under the connection lock, the driver error
// telling why (Reconnection::lostDeviceError), except that with debug output a single-channel
// device that only timed out keeps its port, so that its dump goes on showing what arrives. It
// is reopened with the address the last connect was given.
class SerialReconnectionSteps : public ReconnectionSteps {
 public:
  SerialReconnectionSteps(DriverInterface &driver, std::unique_ptr<ChannelDevice> &channel,
                          Reconnection &reconnection)
      : m_driver(driver), m_channel(channel), m_reconnection(reconnection) {}

  // On success (AutoConnectDone) also clears a DriverDeviceNotFound left by an unanswered start.
  void report(int32_t state) override;
  // A reconnection is a time-out, unless the device was found blocked before.
  void begin(int failure) override;
  bool closeChannel(int failure) override;
  bool reopen() override;
  void reopenFailed() override;
  bool connected() override;
  // Without a series' own requests first, the restart is the start alone.
  Restart restart(int &failure) override { return startDevice(failure); }
  // A good batch of the stream; the motor line is then set as a start would have set it, as the
  // device streams without an answered start.
  bool listen(uint32_t timeoutMs) override;
  // A good batch of the stream, after a start that set the motor line itself.
  bool streamsAgain(uint32_t timeoutMs) override;

 protected:
  // The series' start under the connection lock, sent once more when it goes unanswered. Both
  // unanswered: "Device is not found", and the failure is the start's.
  Restart startDevice(int &failure);
  // One start command and its answer; the motor on when answered. 0 when answered.
  virtual int sendStart() = 0;
  // One batch of the scan stream within timeoutMs: 0 when it brought nodes.
  virtual int readBatch(uint32_t timeoutMs) = 0;
  virtual void motorOn() = 0;

  DriverInterface &m_driver;
  std::unique_ptr<ChannelDevice> &m_channel;
  Reconnection &m_reconnection;
};

}  // namespace kvlidar
