// single-point-emulator: a QBN single-point sensor on a pseudo-terminal, for trying the program
// without the device. --help lists the options and the faults with their units.
#include "single_point_emulator.h"

#include <cstdio>
#include <string>

// The callbacks refer to options and emulator, which are therefore declared before commandLine.
// The emulator reads no option until start, so parsing must be finished by then.
int main(int argc, char **argv) {
  spemu::Options options;
  spemu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine("usage: single-point-emulator --link PATH [options]\n");
  commandLine.text("--link", options.linkPath, {"PATH", "the stable link to the pseudo-terminal's slave"});
  // The rate also sets the packet pace, as a packet is always 40 readings: 4000 gives 100 packets
  // a second, 100 gives one every 0.4 s.
  commandLine.integer(
      "--rate",
      [&](int n) {
        options.readingsPerSecond = uint32_t(n);
        return n > 0;
      },
      {"READINGS_PER_S", "readings a second"});
  commandLine.flag("--stream", [&] { options.streamFromStart = true; }, {"", "send without being started"});
  // Each call adds one broken header to those pending, and each packet built uses up one.
  commandLine.every("--broken-header-every", [&] { emulator.injectBrokenHeader(); }, INT_MIN,
                    {"", "one packet behind a broken header (AA AA 55)"});
  emucommon::addRunOptions(commandLine, seconds, emulator, INT_MIN,
                           "the terminal closes and its link goes (unplugged)");
  emucommon::addMuteOption(commandLine, emulator, "0x60");
  // SampleRate has to follow --rate: a run with --rate 8000 needs 8 there instead of 4.
  commandLine.notes(
      "the scene: a target 1234 mm away, each packet's 40 readings spread over 1230..1239 mm\n"
      "model to choose: none of the shipped models stands for a single-point sensor. Add one\n"
      "through the start dialog's last model entry (custom):\n"
      "  LidarName any (for example QBN), Baud Rate 230400, SampleRate 4 (the readings a second\n"
      "  in thousands: 4 for the default --rate 4000), Channel Dual, LidarType TOF with Single\n"
      "  point (单点) in the last box of that row, Intensity False; then type the link into the\n"
      "  start dialog's port box.\n"
      "  A single-point sensor tells no identity: the window title keeps the program's name\n");
  if (!commandLine.parse(argc, argv, [&] { return !options.linkPath.empty(); }))
    return commandLine.refusalExitCode();
  // A false return leaves no worker running, so the program can leave without calling stop.
  if (!emulator.start(options)) {
    std::fprintf(stderr, "single-point-emulator: cannot create the terminal or the link %s\n", options.linkPath.c_str());
    return 1;
  }
  // The slave path is read after start because the terminal is opened there; a re-plug may change
  // it, but not the link.
  emucommon::runUntilSignal("single-point sensor emulator on " + options.linkPath + " -> " + emulator.slavePath(),
                            seconds, commandLine.actions());
  emulator.stop();
  return 0;
}
