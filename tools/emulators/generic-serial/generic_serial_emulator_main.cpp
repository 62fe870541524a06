// generic-serial-emulator: a lidar of the generic serial protocol, for trying the program
// without the device.
//   generic-serial-emulator (--link PATH | --tcp ADDRESS:PORT) [--single-channel]
//       [--sample-size 2|3|4] [--intensity-bits N] [--protocol 0|1] [--quarter-mm]
//       [--rate HZ] [--frequency CENTIHZ] [--model CODE]
//       [--bad-checksum-every N] [--stray-every N] [--weak-every N] [--gap-every N]
//       [--silence-every N:MS] [--hangup-every N:MS] [--mute CMD] [--seconds S]
// The periodic faults fire once every N seconds. CMD is a command byte in hexadecimal (0x90).
// ADDRESS must be a loopback address (127.x.x.x).
#include "generic_serial_emulator.h"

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
               "usage: generic-serial-emulator (--link PATH | --tcp ADDRESS:PORT) [--single-channel]\n"
               "       [--sample-size 2|3|4] [--intensity-bits N] [--protocol 0|1] [--quarter-mm]\n"
               "       [--rate HZ] [--frequency CENTIHZ] [--model CODE]\n"
               "       [--bad-checksum-every N] [--stray-every N] [--weak-every N] [--gap-every N]\n"
               "       [--silence-every N:MS] [--hangup-every N:MS] [--mute CMD] [--seconds S]\n");
}

}  // namespace

int main(int argc, char **argv) {
  gsemu::Options options;
  int badChecksum = 0, stray = 0, weak = 0, gap = 0, seconds = 0;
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
      options.transport = gsemu::Transport::Pty;
      options.linkPath = value;
      ++i;
    } else if (arg == "--tcp" && value) {
      const std::string text = value;
      const size_t colon = text.rfind(':');
      ok = colon != std::string::npos;
      if (ok) {
        options.transport = gsemu::Transport::Tcp;
        options.tcpAddress = text.substr(0, colon);
        options.tcpPort = uint16_t(std::atoi(text.c_str() + colon + 1));
      }
      ++i;
    } else if (arg == "--single-channel") {
      options.singleChannel = true;
    } else if (arg == "--quarter-mm") {
      options.distanceUnitsPerMm = 4;
    } else if (arg == "--sample-size") {
      ok = number(n) && n >= 2 && n <= 4;
      options.sampleSize = n;
    } else if (arg == "--intensity-bits") {
      ok = number(n) && n >= 1 && n <= 16;
      options.intensityBits = n;
    } else if (arg == "--protocol") {
      ok = number(n) && (n == 0 || n == 1);
      options.protocolVersion = n;
    } else if (arg == "--rate") {
      ok = number(n) && n > 0;
      options.sampleRateHz = uint32_t(n);
    } else if (arg == "--frequency") {
      ok = number(n) && n >= 100;
      options.frequencyCentiHz = uint32_t(n);
    } else if (arg == "--model") {
      ok = number(n) && n >= 0 && n < 256;
      options.identity.model = uint8_t(n);
    } else if (arg == "--bad-checksum-every") {
      ok = number(badChecksum);
    } else if (arg == "--stray-every") {
      ok = number(stray);
    } else if (arg == "--weak-every") {
      ok = number(weak);
    } else if (arg == "--gap-every") {
      ok = number(gap);
    } else if (arg == "--silence-every" && value) {
      ok = emucommon::parsePeriodic(value, silence);
      ++i;
    } else if (arg == "--hangup-every" && value) {
      ok = emucommon::parsePeriodic(value, hangup);
      ++i;
    } else if (arg == "--mute" && value) {
      muted.push_back(int(std::strtol(value, nullptr, 16)));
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
  if (options.transport == gsemu::Transport::Pty && options.linkPath.empty()) {
    usage();
    return 2;
  }

  gsemu::Emulator emulator;
  for (int command : muted) emulator.setReplyFault(uint8_t(command), gsemu::ReplyFault::NoAnswer);
  if (!emulator.start(options)) {
    std::fprintf(stderr, "generic-serial-emulator: cannot open %s\n",
                 options.transport == gsemu::Transport::Tcp ? "the loopback port" : "the terminal or its link");
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (options.transport == gsemu::Transport::Tcp)
    std::printf("generic serial lidar emulator on %s:%u\n", options.tcpAddress.c_str(), unsigned(emulator.port()));
  else
    std::printf("generic serial lidar emulator on %s -> %s\n", options.linkPath.c_str(),
                emulator.slavePath().c_str());
  std::fflush(stdout);

  auto due = [](int every, int second) { return every > 0 && second > 0 && second % every == 0; };
  for (int second = 1; !g_stop && (seconds == 0 || second <= seconds); ++second) {
    for (int tick = 0; tick < 10 && !g_stop; ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (due(badChecksum, second)) emulator.injectBadChecksum();
    if (due(stray, second)) emulator.injectStrayBytes({0x13, 0x37, 0x42});
    if (due(weak, second)) emulator.injectWeakRevolution();
    if (due(gap, second)) emulator.injectAngleGap();
    if (due(silence.everyS, second)) emulator.silenceFor(silence.ms);
    if (due(hangup.everyS, second)) emulator.hangUpFor(hangup.ms);
  }
  emulator.stop();
  return 0;
}
