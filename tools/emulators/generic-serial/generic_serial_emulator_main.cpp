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

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  gsemu::Options options;
  gsemu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine(
      "usage: generic-serial-emulator (--link PATH | --tcp ADDRESS:PORT) [--single-channel]\n"
      "       [--sample-size 2|3|4] [--intensity-bits N] [--protocol 0|1] [--quarter-mm]\n"
      "       [--rate HZ] [--frequency CENTIHZ] [--model CODE]\n"
      "       [--bad-checksum-every N] [--stray-every N] [--weak-every N] [--gap-every N]\n"
      "       [--silence-every N:MS] [--hangup-every N:MS] [--mute CMD] [--seconds S]\n");
  commandLine.text("--link", [&](const std::string &value) {
    options.transport = gsemu::Transport::Pty;
    options.linkPath = value;
    return true;
  });
  commandLine.text("--tcp", [&](const std::string &value) {
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) return false;
    options.transport = gsemu::Transport::Tcp;
    options.tcpAddress = value.substr(0, colon);
    options.tcpPort = uint16_t(std::atoi(value.c_str() + colon + 1));
    return true;
  });
  commandLine.flag("--single-channel", [&] { options.singleChannel = true; });
  commandLine.flag("--quarter-mm", [&] { options.distanceUnitsPerMm = 4; });
  commandLine.integer("--sample-size", [&](int n) {
    options.sampleSize = n;
    return n >= 2 && n <= 4;
  });
  commandLine.integer("--intensity-bits", [&](int n) {
    options.intensityBits = n;
    return n >= 1 && n <= 16;
  });
  commandLine.integer("--protocol", [&](int n) {
    options.protocolVersion = n;
    return n == 0 || n == 1;
  });
  commandLine.integer("--rate", [&](int n) {
    options.sampleRateHz = uint32_t(n);
    return n > 0;
  });
  commandLine.integer("--frequency", [&](int n) {
    options.frequencyCentiHz = uint32_t(n);
    return n >= 100;
  });
  commandLine.integer("--model", [&](int n) {
    options.identity.model = uint8_t(n);
    return n >= 0 && n < 256;
  });
  commandLine.every("--bad-checksum-every", [&] { emulator.injectBadChecksum(); });
  commandLine.every("--stray-every", [&] { emulator.injectStrayBytes({0x13, 0x37, 0x42}); });
  commandLine.every("--weak-every", [&] { emulator.injectWeakRevolution(); });
  commandLine.every("--gap-every", [&] { emulator.injectAngleGap(); });
  commandLine.hexByte("--mute", [&](uint8_t command) { emulator.setReplyFault(command, gsemu::ReplyFault::NoAnswer); });
  emucommon::addRunOptions(commandLine, seconds, emulator);
  const auto complete = [&] { return options.transport != gsemu::Transport::Pty || !options.linkPath.empty(); };
  if (!commandLine.parse(argc, argv, complete)) return emucommon::kUsageExitCode;

  if (!emulator.start(options)) {
    std::fprintf(stderr, "generic-serial-emulator: cannot open %s\n",
                 options.transport == gsemu::Transport::Tcp ? "the loopback port" : "the terminal or its link");
    return 1;
  }
  const std::string where = options.transport == gsemu::Transport::Tcp
                                ? options.tcpAddress + ":" + std::to_string(emulator.port())
                                : options.linkPath + " -> " + emulator.slavePath();
  emucommon::runUntilSignal("generic serial lidar emulator on " + where, seconds, commandLine.actions());
  emulator.stop();
  return 0;
}
