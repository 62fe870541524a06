#include "net_device_program.h"

#include "emulator_common.h"

#include <cstdio>

namespace netemu {

int runProgram(const char *name, const char *flagsUsage, int argc, char **argv, Device &device,
               const std::function<bool(const std::string &)> &flag) {
  Device::Options options;
  int seconds = 0;
  emucommon::CommandLine commandLine(
      std::string("usage: ") + name +
      " [--address 127.0.0.N] [--config-port N] [--host 127.0.0.1] [--data-port N]\n"
      "       [--seconds S] [--silence-every N:MS] [--hangup-every N:MS] [--bad-magic-every N]\n"
      "       [--short-every N] [--oversized-every N] [--reversed-every N] [--spoof-every N] " +
      flagsUsage + "\n");
  auto port = [](uint16_t &out) {
    return [&out](int n) {
      out = uint16_t(n);
      return n > 0 && n <= 0xFFFF;
    };
  };
  commandLine.text("--address", options.address);
  commandLine.text("--host", options.dataHost);
  commandLine.integer("--config-port", port(options.configPort));
  commandLine.integer("--data-port", port(options.dataPort));
  emucommon::addRunOptions(commandLine, seconds, device, 0);
  commandLine.every("--bad-magic-every", [&] { device.injectBadMagic(); }, 0);
  commandLine.every("--short-every", [&] { device.injectShortDatagrams(); }, 0);
  commandLine.every("--oversized-every", [&] { device.injectOversizedCount(); }, 0);
  commandLine.every("--reversed-every", [&] { device.injectReversedAngles(); }, 0);
  commandLine.every("--spoof-every", [&] { device.injectSpoofedFrames(); }, 0);
  commandLine.otherwise(flag);
  if (!commandLine.parse(argc, argv)) return emucommon::kUsageExitCode;
  if ((!options.address.empty() && !isLoopbackAddress(options.address)) || !isLoopbackAddress(options.dataHost)) {
    std::fprintf(stderr, "%s: only loopback addresses (127.0.0.0/8) are served and sent to\n", name);
    return emucommon::kUsageExitCode;
  }
  if (!device.start(options)) {
    std::fprintf(stderr, "%s: cannot bind a loopback address for port %u\n", name, unsigned(options.configPort));
    return 1;
  }
  emucommon::runUntilSignal(std::string(name) + " on " + device.address() + ":" + std::to_string(device.configPort()) +
                                ", scan data to " + options.dataHost + ":" + std::to_string(options.dataPort),
                            seconds, commandLine.actions());
  device.stop();
  return 0;
}

}  // namespace netemu
