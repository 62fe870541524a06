#pragma once
// The front class set up as the start dialog would for the RV7 model, on the given port (the
// emulator's link). Header only: just the tests that use CKvLidar include it.

#include "kv_lidar.h"

#include <string>

inline void configureRv7Lidar(CKvLidar &lidar, const std::string &port) {
  LidarModel model;
  model.lidarName = QStringLiteral("RV7");
  model.baudrate = 230400;
  model.samplerate = 4;
  model.code = 50;
  model.lidarType = 4;
  model.channel = true;
  model.intensity = true;
  lidar.lidarModel = model;
  lidar.port = port;
  lidar.baudrate = model.baudrate;
  lidar.sampleRate = model.samplerate;
  lidar.lidarType = model.lidarType;
  lidar.modelCode = model.code;
  lidar.intensity = model.intensity;
  lidar.singleChannel = !model.channel;
  lidar.applyZeroOffset = model.applyZeroOffset;
}
