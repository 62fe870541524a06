#pragma once
// The command line both network emulator programs share:
//   NAME [--address 127.0.0.N] [--config-port N] [--host 127.0.0.1] [--data-port N]
//        [--seconds S] [--silence-every N:MS] [--hangup-every N:MS] [--bad-magic-every N]
//        [--short-every N] [--oversized-every N] [--reversed-every N] [--spoof-every N] [--mute CMD]
//        FLAGS
// The periodic faults fire once every N seconds, and --help says so. FLAGS are the program's own
// switches, each set before the device starts.

#include "net_device.h"

#include <functional>
#include <string>
#include <vector>

namespace netemu {

struct ProgramFlag {
  std::string name;
  std::string help;
  std::function<void()> set;
};

// 'notes' follow the options in --help: the command line that matches the shipped model. A device
// with framed commands names one of them as 'muteExample' and takes --mute CMD.
int runProgram(const char *name, int argc, char **argv, Device &device, const std::vector<ProgramFlag> &flags,
               const std::string &notes, const std::string &muteExample = std::string());

}  // namespace netemu
