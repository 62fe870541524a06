/*
 * Turns a command line into a running emulator: registers the shared options and the program's own
 * flags, parses, checks the addresses, starts the device, waits and stops it. Parsing writes into
 * options and seconds through references, and the flag setters act on the device, so all of that
 * has to be over before start reads the options. A refused command line or address returns early,
 * without starting the device.
 */
#include "net_device_program.h"

#include "emulator_common.h"

#include <cstdio>

namespace netemu {

int runProgram(const char *name, int argc, char **argv, Device &device, const std::vector<ProgramFlag> &flags,
               const std::string &notes, const std::string &muteExample) {
  Device::Options options;
  int seconds = 0;
  emucommon::CommandLine commandLine(std::string("usage: ") + name + " [options]\n");
  // Makes the setter for one port field. The value is stored before the check, so 70000 would
  // leave 4464 in the field; the false result is what reports it as out of range.
  auto port = [](uint16_t &out) {
    return [&out](int n) {
      out = uint16_t(n);
      return n > 0 && n <= 0xFFFF;
    };
  };
  commandLine.text("--address", options.address,
                   {"127.0.0.N", "the loopback address to serve on (default: the first free one from 127.0.0.2)"});
  commandLine.text("--host", options.dataHost, {"127.0.0.N", "where the scan data go (default 127.0.0.1)"});
  commandLine.integer("--config-port", port(options.configPort), {"N", "the TCP port of the configuration service"});
  commandLine.integer("--data-port", port(options.dataPort), {"N", "the UDP port the scan data go to (default 8080)"});
  emucommon::addRunOptions(commandLine, seconds, device, 0,
                           "the configuration service closes and refuses connections");
  if (!muteExample.empty()) emucommon::addMuteOption(commandLine, device, muteExample);
  commandLine.every("--bad-magic-every", [&] { device.injectBadMagic(); }, 0, {"", "one frame with a wrong magic"});
  commandLine.every("--short-every", [&] { device.injectShortDatagrams(); }, 0,
                    {"", "one frame whose datagrams are cut to 10 bytes"});
  commandLine.every("--oversized-every", [&] { device.injectOversizedCount(); }, 0,
                    {"", "one frame announcing more points than it holds"});
  commandLine.every("--reversed-every", [&] { device.injectReversedAngles(); }, 0,
                    {"", "one frame whose end angle lies below its start angle"});
  commandLine.every("--spoof-every", [&] { device.injectSpoofedFrames(); }, 0,
                    {"", "one frame sent again from another loopback address (every range 42 mm)"});
  std::vector<std::pair<std::string, emucommon::Help>> flagHelp;
  for (const ProgramFlag &flag : flags) flagHelp.push_back({flag.name, {"", flag.help}});
  // Takes the program's own flags; false marks an argument that is none of them. Capturing flags
  // by reference works because the caller's vector outlives the parse.
  commandLine.otherwise(
      [&flags](const std::string &arg) {
        for (const ProgramFlag &flag : flags)
          if (flag.name == arg) {
            flag.set();
            return true;
          }
        return false;
      },
      flagHelp);
  commandLine.notes(notes);
  if (!commandLine.parse(argc, argv)) return commandLine.refusalExitCode();
  // An empty --address passes, as it leaves the choice to start, while the data host has to be a
  // loopback address in every case.
  if ((!options.address.empty() && !isLoopbackAddress(options.address)) || !isLoopbackAddress(options.dataHost)) {
    std::fprintf(stderr, "%s: only loopback addresses (127.0.0.0/8) are served and sent to\n", name);
    return emucommon::kUsageExitCode;
  }
  if (!device.start(options)) {
    std::fprintf(stderr, "%s: cannot bind a loopback address for port %u\n", name, unsigned(options.configPort));
    return 1;
  }
  // The address is asked from the device, since options.address may be empty when start chose one.
  emucommon::runUntilSignal(std::string(name) + " on " + device.address() + ":" + std::to_string(device.configPort()) +
                                ", scan data to " + options.dataHost + ":" + std::to_string(options.dataPort),
                            seconds, commandLine.actions());
  device.stop();
  return 0;
}

}  // namespace netemu
