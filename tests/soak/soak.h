#pragma once
// Soak of a device link: while the front class is connected to an emulator, the emulator drops
// off the link again and again (a serial device hangs up and re-appears, a network device falls
// silent), and after every outage the front class must deliver scans again. Threads, descriptors
// and resident memory are taken after the first cycle and after the last; the growth between the
// two must stay within small bounds, so a leak per reconnection shows even in a short run.
//
// A new emulator joins with one SoakDevice subclass and one line in soak.cpp's device table.

#include "kv_lidar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One emulated device as the soak drives it.
class SoakDevice {
 public:
  virtual ~SoakDevice() = default;
  // Starts the emulator; false when it cannot serve.
  virtual bool start() = 0;
  // Sets the front class up for the emulated model and its port or address.
  virtual void configure(CKvLidar &lidar) = 0;
  // Takes the device off the link for outageMs(); it comes back by itself.
  virtual void interrupt() = 0;
  virtual int outageMs() const = 0;
  // Scan packets sent so far: a scan counts as recovered only once this grew after the outage.
  virtual uint64_t packetsSent() const = 0;
};

// A device of the table by name ("rv7", ...); null for a name no device has.
std::unique_ptr<SoakDevice> makeSoakDevice(const std::string &name, const std::string &workDir);
std::vector<std::string> soakDeviceNames();

struct ProcessFigures {
  int threads = 0;
  int descriptors = 0;
  int64_t residentKb = 0;
};
ProcessFigures currentProcessFigures();

struct SoakLimits {
  int extraThreads = 1;
  int extraDescriptors = 2;
  int64_t extraResidentKb = 16 * 1024;
  int recoveryDeadlineMs = 30000;  // per cycle, from the device's return
};

struct SoakReport {
  int cycles = 0;
  int recovered = 0;
  std::vector<int64_t> recoveryMs;  // per recovered cycle, from the device's return to a scan
  ProcessFigures afterFirst;
  ProcessFigures afterLast;
  std::string failure;  // empty when every cycle recovered within the limits

  bool passed() const { return failure.empty(); }
  int64_t medianRecoveryMs() const;
  int64_t maxRecoveryMs() const;
  std::string summary() const;
};

// Connects, checks that scans flow, then runs the cycles. Stops at the first cycle that does not
// recover; the report says which.
SoakReport runSoak(SoakDevice &device, int cycles, const SoakLimits &limits = SoakLimits());
