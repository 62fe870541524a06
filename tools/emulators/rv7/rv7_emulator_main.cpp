// rv7-emulator: an RV7 on a pseudo-terminal, for trying the program without the device.
//   rv7-emulator --link /tmp/rv7 [--baud 230400] [--interval-us 40000]
//                [--bad-checksum-every N] [--bad-header-every N] [--stray-every N]
//                [--short-every N] [--long-every N] [--silence-every N:MS] [--hangup-every N:MS]
//                [--mute CMD] [--seconds S]
// The periodic faults fire once every N seconds. CMD is a command byte in hexadecimal (0x63).
#include "rv7_emulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage() {
  std::fprintf(stderr,
               "usage: rv7-emulator --link PATH [--baud N] [--interval-us N]\n"
               "       [--bad-checksum-every N] [--bad-header-every N] [--stray-every N]\n"
               "       [--short-every N] [--long-every N] [--silence-every N:MS]\n"
               "       [--hangup-every N:MS] [--mute CMD] [--seconds S]\n");
}

}  // namespace

int main(int argc, char **argv) {
  rv7emu::Options options;
  int badChecksum = 0, badHeader = 0, stray = 0, shortLen = 0, longLen = 0, seconds = 0;
  emucommon::Periodic silence, hangup;
  std::vector<int> muted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](int &out) {
      if (!value) return false;
      out = std::atoi(value);
      ++i;
      return true;
    };
    bool ok = true;
    int n = 0;
    if (arg == "--link" && value) {
      options.linkPath = value;
      ++i;
    } else if (arg == "--baud") {
      ok = number(n) && n > 0;
      options.baudRate = static_cast<uint32_t>(n);
    } else if (arg == "--interval-us") {
      ok = number(n) && n > 0;
      options.packetIntervalUs = static_cast<uint32_t>(n);
    } else if (arg == "--bad-checksum-every") {
      ok = number(badChecksum);
    } else if (arg == "--bad-header-every") {
      ok = number(badHeader);
    } else if (arg == "--stray-every") {
      ok = number(stray);
    } else if (arg == "--short-every") {
      ok = number(shortLen);
    } else if (arg == "--long-every") {
      ok = number(longLen);
    } else if (arg == "--silence-every" && value) {
      ok = emucommon::parsePeriodic(value, silence);
      ++i;
    } else if (arg == "--hangup-every" && value) {
      ok = emucommon::parsePeriodic(value, hangup);
      ++i;
    } else if (arg == "--mute" && value) {
      muted.push_back(static_cast<int>(std::strtol(value, nullptr, 16)));
      ++i;
    } else if (arg == "--seconds") {
      ok = number(seconds);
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

  rv7emu::Emulator emulator;
  for (int command : muted)
    emulator.setReplyFault(static_cast<uint8_t>(command), rv7emu::ReplyFault::NoAnswer);
  if (!emulator.start(options)) {
    std::fprintf(stderr, "rv7-emulator: cannot create the terminal or the link %s\n",
                 options.linkPath.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("RV7 emulator on %s -> %s\n", options.linkPath.c_str(),
              emulator.slavePath().c_str());
  std::fflush(stdout);

  auto due = [](int every, int second) { return every > 0 && second > 0 && second % every == 0; };
  for (int second = 1; !g_stop && (seconds == 0 || second <= seconds); ++second) {
    for (int tick = 0; tick < 10 && !g_stop; ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (due(badChecksum, second)) emulator.injectBadChecksum();
    if (due(badHeader, second)) emulator.injectBadHeader();
    if (due(stray, second)) emulator.injectStrayBytes(5);
    if (due(shortLen, second)) emulator.injectLength(200);
    if (due(longLen, second)) emulator.injectLength(1000);
    if (due(silence.everyS, second)) emulator.silenceFor(silence.ms);
    if (due(hangup.everyS, second)) emulator.hangUpFor(hangup.ms);
  }
  emulator.stop();
  return 0;
}
