// scanvale-soak DEVICE [CYCLES]: the soak of one emulated device link (default 100 cycles).
// Prints the figures and exits 0 when every cycle recovered without growth beyond the bounds.

#include "soak.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const std::vector<std::string> names = soakDeviceNames();
  if (argc < 2 || std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    std::fprintf(stderr, "usage: %s DEVICE [CYCLES]; devices:", argv[0]);
    for (const std::string &name : names) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 100;
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  // The front class logs and records into the working directory.
  QDir::setCurrent(folder.path());
  std::unique_ptr<SoakDevice> device = makeSoakDevice(argv[1], folder.path().toStdString());
  const SoakReport report = runSoak(*device, cycles);
  std::printf("soak %s: %s\n", argv[1], report.summary().c_str());
  return report.passed() ? 0 : 1;
}
