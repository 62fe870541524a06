#include "level_loggers.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "selog.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  initLoggers();
  levelLogger(LogInfo).info("程序启动");
  SeLog::info("程序启动");

  int result = 0;
  {
    QApplication app(argc, argv);
    OrvixSettings::instance();
    auto *window = new OrvixMainWindow;
    window->showMaximized();
    result = app.exec();
    delete window;
  }

  levelLogger(LogInfo).info("程序退出");
  SeLog::info("程序退出");
  return result;
}
