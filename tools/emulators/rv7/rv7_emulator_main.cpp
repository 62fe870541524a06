// rv7-emulator: an RV7 on a pseudo-terminal, for trying the program without the device.
//   rv7-emulator --link /tmp/rv7 [--baud 230400] [--interval-us 40000]
//                [--bad-checksum-every N] [--bad-header-every N] [--stray-every N]
//                [--short-every N] [--long-every N] [--silence-every N:MS] [--hangup-every N:MS]
//                [--mute CMD] [--seconds S]
// The periodic faults fire once every N seconds. CMD is a command byte in hexadecimal (0x63).
#include "rv7_emulator.h"

#include <cstdio>

int main(int argc, char **argv) {
  rv7emu::Options options;
  rv7emu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine(
      "usage: rv7-emulator --link PATH [--baud N] [--interval-us N]\n"
      "       [--bad-checksum-every N] [--bad-header-every N] [--stray-every N]\n"
      "       [--short-every N] [--long-every N] [--silence-every N:MS]\n"
      "       [--hangup-every N:MS] [--mute CMD] [--seconds S]\n");
  commandLine.text("--link", options.linkPath);
  commandLine.integer("--baud", [&](int n) {
    options.baudRate = static_cast<uint32_t>(n);
    return n > 0;
  });
  commandLine.integer("--interval-us", [&](int n) {
    options.packetIntervalUs = static_cast<uint32_t>(n);
    return n > 0;
  });
  commandLine.every("--bad-checksum-every", [&] { emulator.injectBadChecksum(); });
  commandLine.every("--bad-header-every", [&] { emulator.injectBadHeader(); });
  commandLine.every("--stray-every", [&] { emulator.injectStrayBytes(5); });
  commandLine.every("--short-every", [&] { emulator.injectLength(200); });
  commandLine.every("--long-every", [&] { emulator.injectLength(1000); });
  commandLine.hexByte("--mute",
                      [&](uint8_t command) { emulator.setReplyFault(command, rv7emu::ReplyFault::NoAnswer); });
  emucommon::addRunOptions(commandLine, seconds, emulator);
  if (!commandLine.parse(argc, argv, [&] { return !options.linkPath.empty(); })) return emucommon::kUsageExitCode;

  if (!emulator.start(options)) {
    std::fprintf(stderr, "rv7-emulator: cannot create the terminal or the link %s\n",
                 options.linkPath.c_str());
    return 1;
  }
  emucommon::runUntilSignal("RV7 emulator on " + options.linkPath + " -> " + emulator.slavePath(), seconds,
                            commandLine.actions());
  emulator.stop();
  return 0;
}
