// single-point-emulator: a QBN single-point sensor on a pseudo-terminal, for trying the program
// without the device.
//   single-point-emulator --link PATH [--rate READINGS_PER_S] [--stream]
//       [--broken-header-every N] [--silence-every N:MS] [--hangup-every N:MS] [--seconds S]
// The periodic faults fire once every N seconds. --stream makes it send without being started.
#include "single_point_emulator.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  spemu::Options options;
  spemu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine(
      "usage: single-point-emulator --link PATH [--rate READINGS_PER_S] [--stream]\n"
      "       [--broken-header-every N] [--silence-every N:MS] [--hangup-every N:MS] [--seconds S]\n");
  commandLine.text("--link", options.linkPath);
  commandLine.integer("--rate", [&](int n) {
    options.readingsPerSecond = uint32_t(n);
    return n > 0;
  });
  commandLine.flag("--stream", [&] { options.streamFromStart = true; });
  commandLine.every("--broken-header-every", [&] { emulator.injectBrokenHeader(); });
  emucommon::addRunOptions(commandLine, seconds, emulator);
  if (!commandLine.parse(argc, argv, [&] { return !options.linkPath.empty(); })) return emucommon::kUsageExitCode;
  if (!emulator.start(options)) {
    std::fprintf(stderr, "single-point-emulator: cannot create the terminal or the link %s\n", options.linkPath.c_str());
    return 1;
  }
  emucommon::runUntilSignal("single-point sensor emulator on " + options.linkPath + " -> " + emulator.slavePath(),
                            seconds, commandLine.actions());
  emulator.stop();
  return 0;
}
