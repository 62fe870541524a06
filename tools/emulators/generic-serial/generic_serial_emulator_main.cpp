// generic-serial-emulator: a lidar of the generic serial protocol, for trying the program
// without the device. --help lists the options, the faults with their units, and the command
// lines that match the shipped models of the series.
#include "generic_serial_emulator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// 8N1 spends ten bits on a byte, so the samples alone decide the rates here: 10000 x 4 bytes x 10
// = 400000 bits a second exceeds 230400 and fits 460800; 5000 x 3 x 10 = 150000 exceeds 115200 and
// fits 230400. A changed rate or sample size needs the same sum again.
const char kShippedModels[] =
    "shipped models (pick the model and type the link into the start dialog's port box):\n"
    "  KX52   generic-serial-emulator --link /tmp/scanvale-kx52 --model 2 --type 0 --sample-size 4\n"
    "             --intensity-bits 8 --rate 10000 --baud 460800\n"
    "         (10000 samples of 4 bytes a second need more than the model's 230400 baud)\n"
    "  KX31   generic-serial-emulator --link /tmp/scanvale-kx31 --single-channel --type 1 --protocol 1\n"
    "             --sample-size 3 --intensity-bits 6 --quarter-mm --rate 5000 --baud 230400\n"
    "         (5000 samples of 3 bytes a second need more than the model's 115200 baud)\n";

}  // namespace

// The callbacks registered below capture options and emulator by reference and fill them during
// parse(), so both are declared before the command line and live until main returns. Checks that
// involve more than one option wait until parsing is over, because options may come in any order.
int main(int argc, char **argv) {
  gsemu::Options options;
  gsemu::Emulator emulator;
  int seconds = 0;
  emucommon::CommandLine commandLine("usage: generic-serial-emulator (--link PATH | --tcp ADDRESS:PORT) [options]\n");
  commandLine.text(
      "--link",
      [&](const std::string &value) {
        options.transport = gsemu::Transport::Pty;
        options.linkPath = value;
        return true;
      },
      {"PATH", "the stable link to the pseudo-terminal's slave"});
  commandLine.text(
      "--tcp",
      [&](const std::string &value) {
        const size_t colon = value.rfind(':');
        if (colon == std::string::npos) return false;
        options.transport = gsemu::Transport::Tcp;
        options.tcpAddress = value.substr(0, colon);
        options.tcpPort = uint16_t(std::atoi(value.c_str() + colon + 1));
        return true;
      },
      {"ADDRESS:PORT", "serve TCP instead, on a loopback address (127.x.x.x; port 0: a free one)"});
  commandLine.flag("--single-channel", [&] { options.singleChannel = true; },
                   {"", "a device that only sends: it streams from power-up and answers no command"});
  commandLine.integer(
      "--type",
      [&](int n) {
        // The value is stored before its range is tested, here and in the numeric options below,
        // so a false result has to end the run: the field then already holds the refused number.
        options.lidarType = n;
        return n == 0 || n == 1;
      },
      {"0|1", "0 time of flight (its scan-start byte tells the frequency 3 Hz low), 1 triangulation"});
  // Four units to the millimetre: a range of 1000 mm is told as 4000.
  commandLine.flag("--quarter-mm", [&] { options.distanceUnitsPerMm = 4; },
                   {"", "distances in quarter millimetres (a triangulation model)"});
  commandLine.integer(
      "--sample-size",
      [&](int n) {
        options.sampleSize = n;
        return n >= 2 && n <= 4;
      },
      {"2|3|4", "bytes a sample: 2 without intensity, 3 or 4 with it (default 2)"});
  commandLine.integer(
      "--intensity-bits",
      [&](int n) {
        options.intensityBits = n;
        return n >= 1 && n <= 16;
      },
      {"N", "intensity bits the device measures (default 8)"});
  commandLine.integer(
      "--protocol",
      [&](int n) {
        options.protocolVersion = n;
        return n == 0 || n == 1;
      },
      {"0|1", "1: a CRC byte between every two packets, the frequency answered without 0.4 Hz"});
  commandLine.integer(
      "--rate",
      [&](int n) {
        options.sampleRateHz = uint32_t(n);
        return n > 0;
      },
      {"HZ", "samples a second (default 5000)"});
  commandLine.integer(
      "--frequency",
      [&](int n) {
        // Hundredths of a hertz, so 1000 is 10 Hz and the least accepted here, 100, is 1 Hz. The
        // limits of the chosen device are tested after parsing, since they depend on other
        // options.
        options.frequencyCentiHz = uint32_t(n);
        return n >= 100;
      },
      {"CENTIHZ", "revolutions a second in 1/100 Hz (default 1000)"});
  commandLine.integer(
      "--baud",
      [&](int n) {
        options.baudRate = uint32_t(n);
        return n > 0;
      },
      {"N", "the line's rate in bits a second, 8N1: the stream is held back to it (default 230400)"});
  commandLine.integer(
      "--model",
      [&](int n) {
        // The cast keeps the low eight bits, 300 becoming 44, which is why the test looks at n and
        // not at the stored field.
        options.identity.model = uint8_t(n);
        return n >= 0 && n < 256;
      },
      {"CODE", "the model code of the device information (default 15)"});
  commandLine.text(
      "--firmware",
      [&](const std::string &value) {
        int major = 0, minor = 0;
        // Both numbers must convert, so "1" is refused. They are two integers and no decimal
        // fraction: "1.10" is minor version 10, not 1. Each has to fit the byte it is stored in.
        if (std::sscanf(value.c_str(), "%d.%d", &major, &minor) != 2 || major < 0 || major > 255 || minor < 0 ||
            minor > 255)
          return false;
        options.identity.firmwareMajor = uint8_t(major);
        options.identity.firmwareMinor = uint8_t(minor);
        return true;
      },
      {"MAJOR.MINOR", "the firmware version of the device information (default 1.8)"});
  // The fault callbacks only register here; they reach the emulator later, through the actions
  // handed to runUntilSignal().
  commandLine.every("--bad-checksum-every", [&] { emulator.injectBadChecksum(); }, INT_MIN,
                    {"", "one packet with a bad checksum"});
  commandLine.every("--stray-every", [&] { emulator.injectStrayBytes({0x13, 0x37, 0x42}); }, INT_MIN,
                    {"", "three stray bytes before a packet"});
  commandLine.every("--weak-every", [&] { emulator.injectWeakRevolution(); }, INT_MIN,
                    {"", "one revolution with a single distance (the laser fails)"});
  commandLine.every("--gap-every", [&] { emulator.injectAngleGap(); }, INT_MIN,
                    {"", "one packet of a revolution lost on the way"});
  commandLine.hexByte(
      "--health-flags", [&](uint8_t flags) { options.healthFlags = flags; },
      {"BITS", "fault flags of the debug block (hexadecimal): 0x01 sensor, 0x02 encoder, 0x04 reference, "
               "0x08 PD and 0x10 LD voltage, 0x20 data, 0x40 communication"});
  emucommon::addMuteOption(commandLine, emulator, "0x90");
  emucommon::addRunOptions(commandLine, seconds, emulator, INT_MIN,
                           "the terminal closes and its link goes (unplugged), or the TCP port closes,");
  commandLine.notes(kShippedModels);
  // A pseudo-terminal needs a link path, while TCP has its address from the option itself. When
  // both --link and --tcp are given, the later one decides the transport.
  const auto complete = [&] { return options.transport != gsemu::Transport::Pty || !options.linkPath.empty(); };
  if (!commandLine.parse(argc, argv, complete)) return commandLine.refusalExitCode();

  // The range depends on the finished options, so it can be asked for only now. Both limits are
  // themselves accepted.
  uint32_t lowest = 0, highest = 0;
  gsemu::Emulator::frequencyRange(options, lowest, highest);
  if (options.frequencyCentiHz < lowest || options.frequencyCentiHz > highest) {
    std::fprintf(stderr, "generic-serial-emulator: this device tells frequencies from %u to %u (1/100 Hz) only\n",
                 lowest, highest);
    return emucommon::kUsageExitCode;
  }
  if (!emulator.start(options)) {
    std::fprintf(stderr, "generic-serial-emulator: cannot open %s\n",
                 options.transport == gsemu::Transport::Tcp ? "the loopback port" : "the terminal or its link");
    return 1;
  }
  // Built after start(), because only then is the real port known when port 0 was asked for, and
  // only then does the terminal have a slave path.
  const std::string where = options.transport == gsemu::Transport::Tcp
                                ? options.tcpAddress + ":" + std::to_string(emulator.port())
                                : options.linkPath + " -> " + emulator.slavePath();
  emucommon::runUntilSignal("generic serial lidar emulator on " + where, seconds, commandLine.actions());
  emulator.stop();
  return 0;
}
