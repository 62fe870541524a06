// plx-emulator: a PLX network lidar on a loopback address, for trying the program without the
// device. See net_device_program.h for the options; --no-intensity sends 2-byte points.
#include "net_device_program.h"
#include "plx_emulator.h"

#include <memory>

int main(int argc, char **argv) {
  bool intensity = true;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--no-intensity") intensity = false;
  plxemu::Emulator emulator(intensity);
  return netemu::runProgram("plx-emulator", "[--no-intensity]", argc, argv, emulator,
                            [](const std::string &arg) { return arg == "--no-intensity"; });
}
