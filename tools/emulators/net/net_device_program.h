#pragma once
// The command line both network emulator programs share:
//   NAME [--address 127.0.0.N] [--config-port N] [--host 127.0.0.1] [--data-port N]
//        [--seconds S] [--silence-every N:MS] [--hangup-every N:MS] [--bad-magic-every N]
//        [--short-every N] [--oversized-every N] [--reversed-every N] [--spoof-every N] FLAGS
// The periodic faults fire once every N seconds. FLAGS are the program's own switches, which
// 'flag' accepts (before start) or refuses.

#include "net_device.h"

#include <functional>
#include <string>

namespace netemu {

int runProgram(const char *name, const char *flagsUsage, int argc, char **argv, Device &device,
               const std::function<bool(const std::string &)> &flag);

}  // namespace netemu
