#pragma once
// Backs the front class's per-device sample rates with the program's settings file. The two
// OrvixSettings calls are safe from the acquisition task's thread.

#include "orvix_settings.h"
#include "sample_rate_store.h"

class SettingsSampleRateStore : public SampleRateStore {
 public:
  int deviceSampleRate(const QString &serialDigits) const override {
    return OrvixSettings::instance()->deviceSampleRate(serialDigits);
  }
  void setDeviceSampleRate(const QString &serialDigits, int sampleRate) override {
    OrvixSettings::instance()->setDeviceSampleRate(serialDigits, sampleRate);
  }
};
