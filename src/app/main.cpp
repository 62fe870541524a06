#include "level_loggers.h"
#include "orvix_settings.h"
#include "selog.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
  initLoggers();
  levelLogger(LogInfo).info("程序启动");
  SeLog::info("程序启动");

  QCoreApplication app(argc, argv);
  OrvixSettings::instance();

  std::printf("scanvale %s: the lidar library, settings and logging are in place; the program's "
              "window is not built yet, so there is nothing to show.\n",
              SCANVALE_VERSION);

  levelLogger(LogInfo).info("程序退出");
  SeLog::info("程序退出");
  return 0;
}
