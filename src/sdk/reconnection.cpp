#include "reconnection.h"

#include "channel_device.h"
#include "driver_interface.h"
#include "thread_helpers.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kvlidar {

namespace {
// How often a sleep looks at the flags; the longest a stop waits for a sleeping reconnection.
constexpr int64_t kSleepSliceMs = 10;
}  // namespace

Reconnection::Reconnection(std::atomic<bool> &scanning, std::atomic<bool> &autoReconnect,
                           BackoffPolicy policy)
    : m_scanning(scanning), m_autoReconnect(autoReconnect), m_policy(policy) {}

bool Reconnection::mayGoOn() const { return m_autoReconnect && m_scanning; }

bool Reconnection::sleep(int64_t ms) const {
  const int64_t end = getTickMs() + ms;
  for (;;) {
    if (!mayGoOn()) return false;
    const int64_t left = end - getTickMs();
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSleepSliceMs)));
  }
}

void Reconnection::setStreamPatience(uint32_t readMs, int reads) {
  m_patienceReadMs = readMs;
  m_patienceReads = std::max(reads, 1);
}

void Reconnection::resetAfterGoodBatch() {
  m_retryCount = 0;
  m_reachedAttempts = 0;
  m_bytesSeen = 0;
}

int32_t Reconnection::lostDeviceError(size_t waitingBytes) {
  m_bytesSeen += waitingBytes;
  if (m_bytesSeen == 0) return DriverDeviceFailed;
  if (m_bytesSeen % 7 == 0) return DriverDeviceBlock;
  return DriverDeviceTremble;
}

int Reconnection::run(ReconnectionSteps &steps, int failure) {
  // Asked to stop before the outage was taken up (the read that timed out was the last one the
  // stop let finish): there is nothing to recover, and nothing to tell.
  if (!mayGoOn()) return -2;
  m_reconnecting = true;
  steps.report(AutoConnectStarted);
  steps.begin(failure);

  auto giveUpQuietly = [this] {
    m_scanning = false;
    m_reconnecting = false;
    return -2;
  };

  for (;;) {
    if (!mayGoOn()) {
      m_reconnecting = false;
      return -2;
    }
    if (m_reachedAttempts >= m_policy.reachedAttemptCap) return lastChance(steps);
    if (!steps.closeChannel(failure)) {
      m_reconnecting = false;
      return -2;
    }

    m_retryCount = std::min(m_retryCount + 1, m_policy.attemptCap);
    sleep(m_policy.attemptStepMs * m_retryCount);

    for (int tries = 0;;) {
      if (!mayGoOn()) return giveUpQuietly();
      if (steps.reopen()) break;
      tries = std::min(tries + 1, m_policy.reopenCap);
      steps.reopenFailed();
      if (!sleep(m_policy.reopenStepMs * tries)) return giveUpQuietly();
      steps.report(AutoConnectAttemptFailed);
    }

    if (!mayGoOn()) return giveUpQuietly();
    if (!steps.connected()) continue;
    if (++m_reachedAttempts >= m_policy.reachedAttemptCap) steps.report(AutoConnectLastAttempt);
    if (!sleep(m_policy.settleMs)) return giveUpQuietly();

    switch (steps.restart(failure)) {
      case ReconnectionSteps::Restart::Started:
        if (streamConfirmed(steps)) {
          if (!mayGoOn()) return giveUpQuietly();
          return scansAgain(steps);
        }
        if (!mayGoOn()) return giveUpQuietly();
        // Answered, but silent: as lost as a device that did not answer.
        failure = -1;
        break;
      case ReconnectionSteps::Restart::GiveUp:
        return giveUpQuietly();
      case ReconnectionSteps::Restart::NextAttempt:
        break;
    }
  }
}

bool Reconnection::streamConfirmed(ReconnectionSteps &steps) {
  for (int read = 0; read < m_patienceReads && mayGoOn(); ++read)
    if (steps.streamsAgain(m_patienceReadMs)) return true;
  return false;
}

int Reconnection::lastChance(ReconnectionSteps &steps) {
  // No command goes out any more; whether the device streams again is up to it. One whose
  // start was obeyed but not answered streams already, and is not told given up for a moment.
  bool back = steps.listen(uint32_t(m_policy.lastLookMs));
  // Called off during the look, it says nothing more.
  if (!back && mayGoOn()) {
    steps.report(AutoConnectGaveUp);
    // As long as a restart is given to bring its stream; after that the thread ends, and the
    // program, which waits on the thread, stops the device.
    const int64_t end = getTickMs() + int64_t(m_patienceReadMs) * m_patienceReads;
    while (!back && mayGoOn()) {
      const int64_t left = end - getTickMs();
      if (left <= 0) break;
      const int64_t turn = std::min(m_policy.listenTurnMs, left);
      const int64_t turnEnd = getTickMs() + turn;
      back = steps.listen(uint32_t(turn));
      if (!back) sleep(turnEnd - getTickMs());
    }
  }
  if (!back || !mayGoOn()) {
    m_reconnecting = false;
    return -2;
  }
  return scansAgain(steps);
}

int Reconnection::scansAgain(ReconnectionSteps &steps) {
  // The batch that ended the reconnection is the good batch the counts wait for: the next
  // outage, however soon it comes, starts with the shortest back-off and the whole allowance.
  resetAfterGoodBatch();
  steps.report(AutoConnectDone);
  m_reconnecting = false;
  return 0;
}

void SerialReconnectionSteps::report(int32_t state) {
  // Scanning again: a start that went unanswered before no longer stands as the driver's error.
  if (state == AutoConnectDone && m_driver.getDriverError() == DriverDeviceNotFound)
    m_driver.setDriverError(DriverNoError);
  m_driver.reportAutoConnect(state);
}

void SerialReconnectionSteps::begin(int) {
  if (m_driver.getDriverError() != DriverDeviceBlock) m_driver.setDriverError(DriverTimeout);
}

bool SerialReconnectionSteps::closeChannel(int failure) {
  DriverInterface &d = m_driver;
  ScopedLocker guard(d.connectionLock);
  const bool present = m_channel && (m_channel->isOpen() || d.connected);
  if (present && (failure == -2 || !d.debugOutput || !d.singleChannel)) {
    d.setDriverError(m_reconnection.lostDeviceError(m_channel->available()));
    d.connected = false;
    m_channel->close();
    m_channel.reset();
  }
  return true;
}

bool SerialReconnectionSteps::reopen() {
  // Copied under the connection lock: connect on the caller's thread writes them.
  std::string address;
  uint32_t number;
  {
    ScopedLocker guard(m_driver.connectionLock);
    address = m_driver.port;
    number = m_driver.baudOrPort;
  }
  return m_driver.connect(address.c_str(), number) == 0;
}

void SerialReconnectionSteps::reopenFailed() { m_driver.setDriverError(DriverNotOpen); }

bool SerialReconnectionSteps::connected() { return m_driver.connected; }

ReconnectionSteps::Restart SerialReconnectionSteps::startDevice(int &failure) {
  int started;
  {
    ScopedLocker guard(m_driver.connectionLock);
    started = sendStart();
    if (started != 0) started = sendStart();
  }
  if (started == 0) return Restart::Started;
  m_driver.setDriverError(DriverDeviceNotFound);
  failure = started;
  return Restart::NextAttempt;
}

bool SerialReconnectionSteps::listen(uint32_t timeoutMs) {
  if (!streamsAgain(timeoutMs)) return false;
  motorOn();
  return true;
}

bool SerialReconnectionSteps::streamsAgain(uint32_t timeoutMs) {
  return m_driver.connected && readBatch(timeoutMs) == 0;
}

}  // namespace kvlidar
