/*
 * Keeps the web addresses in one table, built on the first call and handed out by reference from
 * then on. Titles are only marked for translation here, so whoever shows them must translate them.
 */
#include "window_links.h"

#include <QtGlobal>

const QVector<WebLink> &windowLinks() {
  static const QVector<WebLink> links = {
      {QT_TRANSLATE_NOOP("OrvixMainWindow", "官方网站"), "https://www.marivo.example/"},
      {QT_TRANSLATE_NOOP("OrvixMainWindow", "官方SDK"), "https://code.marivo.example/marivo/scanvale-sdk"},
      {QT_TRANSLATE_NOOP("OrvixMainWindow", "ROS Driver"), "https://code.marivo.example/marivo/scanvale-ros-driver"},
      {QT_TRANSLATE_NOOP("OrvixMainWindow", "官方文档"), "https://www.marivo.example/Document"},
      {QT_TRANSLATE_NOOP("OrvixMainWindow", "下载官方USB驱动"), "https://www.marivo.example/dowfile.html?id=97"},
  };
  return links;
}

const char *sdkSourceArchiveAddress() {
  return "https://code.marivo.example/marivo/scanvale-sdk/archive/refs/heads/master.zip";
}
