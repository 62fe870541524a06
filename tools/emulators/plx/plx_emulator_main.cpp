// plx-emulator: a PLX network lidar on a loopback address, for trying the program without the
// device. --help lists the options (see net_device_program.h), the faults with their units and
// what the shipped PLX model needs.
#include "net_device_program.h"
#include "plx_emulator.h"

int main(int argc, char **argv) {
  plxemu::Emulator emulator;
  return netemu::runProgram(
      "plx-emulator", argc, argv, emulator,
      {{"--no-intensity", "points of 2 bytes, without their intensity", [&] { emulator.setIntensity(false); }},
       {"--no-acks", "set, commit and reset frames are carried out but never answered",
        [&] { emulator.setCommandsUnacknowledged(true); }},
       {"--ignore-writes", "set frames are answered but change nothing", [&] { emulator.setWritesIgnored(true); }}},
      "shipped model:\n"
      "  PLX_TOF   plx-emulator --address 127.0.0.2\n"
      "            then type 127.0.0.2 into the start dialog's port box. The program listens for the scan\n"
      "            data on the model's host address; the shipped 192.168.1.100:8080 is no address of this\n"
      "            computer, so add a PLX model with the code 201 and the host 127.0.0.1:8080 (the start\n"
      "            dialog's add button) and pick that one.\n",
      "0x10");
}
