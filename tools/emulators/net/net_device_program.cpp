#include "net_device_program.h"

#include "emulator_common.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace netemu {

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int runProgram(const char *name, const char *flagsUsage, int argc, char **argv, Device &device,
               const std::function<bool(const std::string &)> &flag) {
  auto usage = [&] {
    std::fprintf(stderr,
                 "usage: %s [--address 127.0.0.N] [--config-port N] [--host 127.0.0.1] [--data-port N]\n"
                 "       [--seconds S] [--silence-every N:MS] [--hangup-every N:MS] [--bad-magic-every N]\n"
                 "       [--short-every N] [--oversized-every N] [--reversed-every N] [--spoof-every N] %s\n",
                 name, flagsUsage);
  };
  Device::Options options;
  emucommon::Periodic silence, hangup;
  int seconds = 0, badMagic = 0, shortened = 0, oversized = 0, reversed = 0, spoof = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](int &out) {
      if (!value) return false;
      out = std::atoi(value);
      ++i;
      return out >= 0;
    };
    int n = 0;
    bool ok = true;
    if (arg == "--address" && value) {
      options.address = value;
      ++i;
    } else if (arg == "--host" && value) {
      options.dataHost = value;
      ++i;
    } else if (arg == "--config-port") {
      ok = number(n) && n > 0 && n <= 0xFFFF;
      options.configPort = uint16_t(n);
    } else if (arg == "--data-port") {
      ok = number(n) && n > 0 && n <= 0xFFFF;
      options.dataPort = uint16_t(n);
    } else if (arg == "--seconds") {
      ok = number(seconds);
    } else if (arg == "--silence-every" && value) {
      ok = emucommon::parsePeriodic(value, silence);
      ++i;
    } else if (arg == "--hangup-every" && value) {
      ok = emucommon::parsePeriodic(value, hangup);
      ++i;
    } else if (arg == "--bad-magic-every") {
      ok = number(badMagic);
    } else if (arg == "--short-every") {
      ok = number(shortened);
    } else if (arg == "--oversized-every") {
      ok = number(oversized);
    } else if (arg == "--reversed-every") {
      ok = number(reversed);
    } else if (arg == "--spoof-every") {
      ok = number(spoof);
    } else {
      ok = flag(arg);
    }
    if (!ok) {
      usage();
      return 2;
    }
  }
  if ((!options.address.empty() && !isLoopbackAddress(options.address)) || !isLoopbackAddress(options.dataHost)) {
    std::fprintf(stderr, "%s: only loopback addresses (127.0.0.0/8) are served and sent to\n", name);
    return 2;
  }
  if (!device.start(options)) {
    std::fprintf(stderr, "%s: cannot bind a loopback address for port %u\n", name, unsigned(options.configPort));
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s on %s:%u, scan data to %s:%u\n", name, device.address().c_str(), unsigned(device.configPort()),
              options.dataHost.c_str(), unsigned(options.dataPort));
  std::fflush(stdout);

  auto due = [](int every, int second) { return every > 0 && second % every == 0; };
  for (int second = 1; !g_stop && (seconds == 0 || second <= seconds); ++second) {
    for (int tick = 0; tick < 10 && !g_stop; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (due(silence.everyS, second)) device.silenceFor(silence.ms);
    if (due(hangup.everyS, second)) device.hangUpFor(hangup.ms);
    if (due(badMagic, second)) device.injectBadMagic();
    if (due(shortened, second)) device.injectShortDatagrams();
    if (due(oversized, second)) device.injectOversizedCount();
    if (due(reversed, second)) device.injectReversedAngles();
    if (due(spoof, second)) device.injectSpoofedFrames();
  }
  device.stop();
  return 0;
}

}  // namespace netemu
