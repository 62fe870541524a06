// wq-emulator: a WQ network lidar on a loopback address, for trying the program without the
// device. See net_device_program.h for the options; --per-point sends an angle increment with
// every point.
#include "net_device_program.h"
#include "wq_emulator.h"

int main(int argc, char **argv) {
  wqemu::Emulator emulator;
  return netemu::runProgram("wq-emulator", "[--per-point]", argc, argv, emulator, [&](const std::string &arg) {
    if (arg != "--per-point") return false;
    emulator.setPerPointAngles(true);
    return true;
  });
}
