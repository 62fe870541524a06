#pragma once
// The RV7 as the model list describes it, copied into a front class the way the start dialog
// does, for the tests that talk to the RV7 emulator. Only for tests that link the lidar library.

#include "kv_lidar.h"

#include <string>

inline void configureRv7(CKvLidar &lidar, const std::string &port) {
  LidarModel model;
  model.lidarName = "RV7";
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
