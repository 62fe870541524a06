#include "reconnection.h"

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

void Reconnection::resetAfterGoodBatch() {
  m_retryCount = 0;
  m_bytesSeen = 0;
}

int32_t Reconnection::lostDeviceError(size_t waitingBytes) {
  m_bytesSeen += waitingBytes;
  if (m_bytesSeen == 0) return DriverDeviceFailed;
  if (m_bytesSeen % 7 == 0) return DriverDeviceBlock;
  return DriverDeviceTremble;
}

int Reconnection::run(ReconnectionSteps &steps, int failure) {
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
      steps.report(AutoConnectGaveUp);
      m_reconnecting = false;
      return -2;
    }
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
      sleep(m_policy.reopenStepMs * tries);
      steps.report(AutoConnectAttemptFailed);
    }

    if (!mayGoOn()) return giveUpQuietly();
    if (!steps.connected()) continue;
    if (!sleep(m_policy.settleMs)) return giveUpQuietly();

    switch (steps.restart(failure)) {
      case ReconnectionSteps::Restart::Started:
        steps.report(AutoConnectDone);
        m_reconnecting = false;
        return 0;
      case ReconnectionSteps::Restart::GiveUp:
        return giveUpQuietly();
      case ReconnectionSteps::Restart::NextAttempt:
        break;
    }
  }
}

}  // namespace kvlidar
