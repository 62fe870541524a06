/*
 * Puts the front class through repeated outages of an emulated device and records how quickly
 * scans return and what the process gains meanwhile. runSoak() starts the device, connects the
 * front class to it and waits for a first scan; each cycle then reads the packet counter,
 * interrupts the device and waits for a scan that comes with a higher counter. Devices are created
 * by name through one table, which also supplies the list of names.
 */
#include "soak.h"

#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "thread_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// A folder that cannot be opened counts as 0. Names that start with a dot are left out, which
// drops the "." and ".." entries.
int countEntries(const char *folder) {
  int n = 0;
  if (DIR *dir = opendir(folder)) {
    while (const dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

// The same link path goes to the emulator and, as the port, to the front class, so both ends meet
// there.
class Rv7SoakDevice : public SoakDevice {
 public:
  explicit Rv7SoakDevice(const std::string &workDir) : m_link(workDir + "/rv7-soak-port") {}
  bool start() override {
    rv7emu::Options options;
    options.linkPath = m_link;
    return m_emulator.start(options);
  }
  void configure(CKvLidar &lidar) override { configureRv7Lidar(lidar, m_link); }
  void interrupt() override { m_emulator.hangUpFor(outageMs()); }
  int outageMs() const override { return 300; }
  uint64_t packetsSent() const override { return m_emulator.packetsSent(); }

 private:
  std::string m_link;
  rv7emu::Emulator m_emulator;
};

// Waits for a scan of the device delivered after it sent a packet beyond 'sentBefore'.
bool waitForFreshScan(CKvLidar &lidar, const SoakDevice &device, uint64_t sentBefore,
                      int deadlineMs) {
  const int64_t end = getTickMs() + deadlineMs;
  while (getTickMs() < end) {
    LaserScan scan;
    bool flag = false;
    const bool scanned = lidar.doProcessSimple(scan, flag);
    // A scan from before the outage may still be delivered, so a scan alone is not enough. With
    // sentBefore at 500, scans are passed over until the counter reads 501 or more.
    if (scanned && scan.pointCount > 0 && device.packetsSent() > sentBefore) return true;
    if (!scanned) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

namespace {
struct DeviceEntry {
  const char *name;
  std::unique_ptr<SoakDevice> (*make)(const std::string &workDir);
};
template <class Device>
std::unique_ptr<SoakDevice> make(const std::string &workDir) {
  return std::unique_ptr<SoakDevice>(new Device(workDir));
}
// Every emulated device the soak drives, one line each.
const DeviceEntry kDevices[] = {
    {"rv7", make<Rv7SoakDevice>},
};
}  // namespace

std::unique_ptr<SoakDevice> makeSoakDevice(const std::string &name, const std::string &workDir) {
  for (const DeviceEntry &entry : kDevices)
    if (name == entry.name) return entry.make(workDir);
  return nullptr;
}

std::vector<std::string> soakDeviceNames() {
  std::vector<std::string> names;
  for (const DeviceEntry &entry : kDevices) names.push_back(entry.name);
  return names;
}

ProcessFigures currentProcessFigures() {
  ProcessFigures figures;
  figures.threads = countEntries("/proc/self/task");
  figures.descriptors = countEntries("/proc/self/fd") - 1;  // the listing's own descriptor
  std::ifstream status("/proc/self/status");
  std::string line;
  // A line "VmRSS: 51200 kB" gives 51200: rfind at position 0 tests for the prefix, and atoll
  // skips the blanks after it and stops at the unit. Without such a line the figure stays 0.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) figures.residentKb = std::atoll(line.c_str() + 6);
  return figures;
}

// For an even count this is the upper of the two middle values: 100, 200, 300 and 400 give index
// 2, so 300.
int64_t SoakReport::medianRecoveryMs() const {
  if (recoveryMs.empty()) return 0;
  std::vector<int64_t> sorted = recoveryMs;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

int64_t SoakReport::maxRecoveryMs() const {
  return recoveryMs.empty() ? 0 : *std::max_element(recoveryMs.begin(), recoveryMs.end());
}

std::string SoakReport::summary() const {
  std::ostringstream out;
  out << "cycles " << recovered << "/" << cycles << " recovered; recovery median "
      << medianRecoveryMs() << " ms, max " << maxRecoveryMs() << " ms; threads "
      << afterFirst.threads << " -> " << afterLast.threads << ", descriptors "
      << afterFirst.descriptors << " -> " << afterLast.descriptors << ", resident "
      << afterFirst.residentKb << " -> " << afterLast.residentKb << " kB";
  if (!failure.empty()) out << "; FAILED: " << failure;
  return out.str();
}

SoakReport runSoak(SoakDevice &device, int cycles, const SoakLimits &limits) {
  SoakReport report;
  report.cycles = cycles;
  if (!device.start()) {
    report.failure = "the emulator did not start";
    return report;
  }
  CKvLidar lidar;
  device.configure(lidar);
  if (lidar.initialize() != 0 || !lidar.turnOn()) {
    report.failure = "the front class did not connect";
    return report;
  }
  if (!waitForFreshScan(lidar, device, 0, limits.recoveryDeadlineMs)) {
    report.failure = "no scan before the first outage";
    return report;
  }
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const uint64_t sentBefore = device.packetsSent();
    device.interrupt();
    // Interrupted at tick 10000 with an outage of 300 ms, the device is due back at 10300, and a
    // scan at 10950 records 650. A scan seen before that moment is recorded as 0.
    const int64_t back = getTickMs() + device.outageMs();
    if (!waitForFreshScan(lidar, device, sentBefore, device.outageMs() + limits.recoveryDeadlineMs)) {
      report.failure = "cycle " + std::to_string(cycle) + " did not recover";
      break;
    }
    report.recoveryMs.push_back(std::max<int64_t>(0, getTickMs() - back));
    ++report.recovered;
    // Taken after a recovery, not before the first outage, so what the first reconnection sets up
    // once is not taken for growth.
    if (cycle == 1) report.afterFirst = currentProcessFigures();
  }
  // Taken before turnOff(), so that both sets of figures include the running front class.
  report.afterLast = currentProcessFigures();
  lidar.turnOff();
  lidar.disconnecting();
  // Without a recovered cycle afterFirst is still all zeros, and the comparison would report
  // growth that did not happen.
  if (report.failure.empty() && report.recovered > 0) {
    const ProcessFigures &a = report.afterFirst;
    const ProcessFigures &b = report.afterLast;
    if (b.threads > a.threads + limits.extraThreads)
      report.failure = "threads grew from " + std::to_string(a.threads) + " to " + std::to_string(b.threads);
    else if (b.descriptors > a.descriptors + limits.extraDescriptors)
      report.failure = "descriptors grew from " + std::to_string(a.descriptors) + " to " +
                       std::to_string(b.descriptors);
    else if (b.residentKb > a.residentKb + limits.extraResidentKb)
      report.failure = "resident memory grew from " + std::to_string(a.residentKb) + " to " +
                       std::to_string(b.residentKb) + " kB";
  }
  return report;
}
