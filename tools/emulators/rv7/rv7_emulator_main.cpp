// rv7-emulator: an RV7 on a pseudo-terminal, for trying the program without the device.
// --help lists the options, the faults with their units, and the command line that matches the
// shipped RV7 model.
#include "rv7_emulator.h"

#include <cstdio>

// The option callbacks hold references to options and emulator, so both are declared before
// commandLine and outlive it. Parsing has to come before start, which takes the options as they
// then stand.
int main(int argc, char **argv) {
  rv7emu::Options options;
  rv7emu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine("usage: rv7-emulator --link PATH [options]\n");
  commandLine.text("--link", options.linkPath, {"PATH", "the stable link to the pseudo-terminal's slave"});
  commandLine.integer(
      "--baud",
      [&](int n) {
        options.baudRate = static_cast<uint32_t>(n);
        return n > 0;
      },
      {"N", "the line's rate in bits a second (8N1; default 230400)"});
  // The number is cast before it is checked: -1 would be stored as 4294967295, so the result n > 0
  // is what marks such a value as unusable.
  commandLine.integer(
      "--interval-us",
      [&](int n) {
        options.packetIntervalUs = static_cast<uint32_t>(n);
        return n > 0;
      },
      {"N", "microseconds between two module packets (default 40000)"});
  commandLine.every("--bad-checksum-every", [&] { emulator.injectBadChecksum(); }, INT_MIN,
                    {"", "one packet with a bad checksum"});
  commandLine.every("--bad-header-every", [&] { emulator.injectBadHeader(); }, INT_MIN,
                    {"", "one packet with a wrong command byte"});
  // The 5 counts bytes, all put before one packet, whereas the two faults above count packets and
  // rely on their default of 1.
  commandLine.every("--stray-every", [&] { emulator.injectStrayBytes(5); }, INT_MIN,
                    {"", "five stray bytes before a packet"});
  // 200 is below the regular 322, so injectLength takes its short case; the 1000 of the next
  // option is above it and takes the overlong one.
  commandLine.every("--short-every", [&] { emulator.injectLength(200); }, INT_MIN,
                    {"", "one packet cut to 200 bytes"});
  commandLine.every("--long-every", [&] { emulator.injectLength(1000); }, INT_MIN,
                    {"", "one packet whose header announces 1000 bytes"});
  emucommon::addMuteOption(commandLine, emulator, "0x63");
  emucommon::addRunOptions(commandLine, seconds, emulator, INT_MIN,
                           "the terminal closes and its link goes (unplugged)");
  // The quartered figures come from dropping two bits: 30 >> 2 = 7, 90 >> 2 = 22 and 120 >> 2 =
  // 30. They must be changed along with the scene's intensities.
  commandLine.notes(
      "the scene, as each module sees it ahead of itself (0 degrees):\n"
      "  module 1 (address 1): a wall at 400 mm, and before it a target panel at 250 mm, about -9..+9 degrees\n"
      "  module 2 (address 2): a wall at 300 mm, nothing else\n"
      "  module 3 (address 4): a wall at 450 mm, and a target panel at 180 mm, about 6..24 degrees\n"
      "  intensities: the walls ramp from 30 to 90 across a packet, the targets return 120. The\n"
      "  shipped RV7 model has 8-bit intensities (byteSize 8), for which the program shifts the\n"
      "  device's values right by 2: it shows a quarter of these (walls 7..22, targets 30)\n"
      "shipped model:\n"
      "  RV7   rv7-emulator --link /tmp/scanvale-rv7\n"
      "        then pick the model RV7 and type /tmp/scanvale-rv7 into the start dialog's port box\n");
  // The emulator itself accepts an empty link path, but this program demands one, because the link
  // is what the user types into the port box.
  if (!commandLine.parse(argc, argv, [&] { return !options.linkPath.empty(); }))
    return commandLine.refusalExitCode();

  if (!emulator.start(options)) {
    std::fprintf(stderr, "rv7-emulator: cannot create the terminal or the link %s\n",
                 options.linkPath.c_str());
    return 1;
  }
  // The slave path is asked for only after start, which opens the terminal. It is the path of that
  // moment: a re-plug re-creates the terminal, while the link keeps its name.
  emucommon::runUntilSignal("RV7 emulator on " + options.linkPath + " -> " + emulator.slavePath(), seconds,
                            commandLine.actions());
  emulator.stop();
  return 0;
}
