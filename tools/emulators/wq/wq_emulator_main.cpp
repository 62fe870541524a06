// wq-emulator: a WQ network lidar on a loopback address, for trying the program without the
// device. --help lists the options (see net_device_program.h), the faults with their units and
// the command line that matches the shipped WQ model.
#include "net_device_program.h"
#include "wq_emulator.h"

int main(int argc, char **argv) {
  wqemu::Emulator emulator;
  return netemu::runProgram("wq-emulator", argc, argv, emulator,
                            {{"--per-point", "an angle increment with every point",
                              [&] { emulator.setPerPointAngles(true); }}},
                            "shipped model:\n"
                            "  WR43   wq-emulator --address 127.0.0.3\n"
                            "         then pick the model WR43 and type 127.0.0.3 into the start dialog's port box\n");
}
