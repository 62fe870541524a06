// single-point-emulator: a QBN single-point sensor on a pseudo-terminal, for trying the program
// without the device.
//   single-point-emulator --link PATH [--rate READINGS_PER_S] [--stream]
//       [--broken-header-every N] [--silence-every N:MS] [--hangup-every N:MS] [--seconds S]
// The periodic faults fire once every N seconds. --stream makes it send without being started.
#include "single_point_emulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage() {
  std::fprintf(stderr,
               "usage: single-point-emulator --link PATH [--rate READINGS_PER_S] [--stream]\n"
               "       [--broken-header-every N] [--silence-every N:MS] [--hangup-every N:MS] [--seconds S]\n");
}
}  // namespace

int main(int argc, char **argv) {
  spemu::Options options;
  int brokenHeader = 0, seconds = 0;
  emucommon::Periodic silence, hangup;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (arg == "--link" && value) {
      options.linkPath = argv[++i];
    } else if (arg == "--rate" && value) {
      const int n = std::atoi(argv[++i]);
      ok = n > 0;
      options.readingsPerSecond = uint32_t(n);
    } else if (arg == "--stream") {
      options.streamFromStart = true;
    } else if (arg == "--broken-header-every" && value) {
      brokenHeader = std::atoi(argv[++i]);
    } else if (arg == "--silence-every" && value) {
      ok = emucommon::parsePeriodic(argv[++i], silence);
    } else if (arg == "--hangup-every" && value) {
      ok = emucommon::parsePeriodic(argv[++i], hangup);
    } else if (arg == "--seconds" && value) {
      seconds = std::atoi(argv[++i]);
    } else {
      ok = false;
    }
    if (!ok) {
      usage();
      return 2;
    }
  }
  if (options.linkPath.empty()) {
    usage();
    return 2;
  }
  spemu::Emulator emulator;
  if (!emulator.start(options)) {
    std::fprintf(stderr, "single-point-emulator: cannot create the terminal or the link %s\n", options.linkPath.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("single-point sensor emulator on %s -> %s\n", options.linkPath.c_str(), emulator.slavePath().c_str());
  std::fflush(stdout);
  auto due = [](int every, int second) { return every > 0 && second > 0 && second % every == 0; };
  for (int second = 1; !g_stop && (seconds == 0 || second <= seconds); ++second) {
    for (int tick = 0; tick < 10 && !g_stop; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (due(brokenHeader, second)) emulator.injectBrokenHeader();
    if (due(silence.everyS, second)) emulator.silenceFor(silence.ms);
    if (due(hangup.everyS, second)) emulator.hangUpFor(hangup.ms);
  }
  emulator.stop();
  return 0;
}
