#pragma once
// Where the front class keeps the sample rate configured for each device, keyed by the device's
// serial-number digits. The application backs it with its settings file. Both calls come from
// the acquisition task's thread while the GUI thread uses the same settings, so an
// implementation must be safe to call from any thread.

#include <QString>

class SampleRateStore {
 public:
  virtual ~SampleRateStore() = default;
  // 0 when nothing is stored for the device.
  virtual int deviceSampleRate(const QString &serialDigits) const = 0;
  virtual void setDeviceSampleRate(const QString &serialDigits, int sampleRate) = 0;
};
