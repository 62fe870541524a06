#pragma once
// The front class set up as the start dialog would for a model, on the given port (the
// emulator's link); the RV7 model as the common case. Header only: just the tests and
// benchmarks that use CKvLidar include it.

#include "kv_lidar.h"

#include <string>

inline void configureLidarModel(CKvLidar &lidar, const LidarModel &model, const std::string &port,
                                int32_t baudOrPort) {
  lidar.lidarModel = model;
  lidar.port = port;
  lidar.baudrate = baudOrPort;
  lidar.sampleRate = model.samplerate;
  lidar.lidarType = model.lidarType;
  lidar.modelCode = model.code;
  lidar.intensity = model.intensity;
  lidar.singleChannel = !model.channel;
  lidar.singlePoint = model.singlePoint;
  lidar.applyZeroOffset = model.applyZeroOffset;
}

// A time-of-flight model of the generic serial protocol with 8 intensity bits (model code 15),
// at sampleRateK thousand samples per second.
inline LidarModel tofLidarModel(int sampleRateK) {
  LidarModel model;
  model.lidarName = QStringLiteral("KX42");
  model.baudrate = 230400;
  model.samplerate = sampleRateK;
  model.byteSize = 8;
  model.code = 15;
  model.lidarType = 0;
  model.channel = true;
  model.intensity = true;
  model.noSecondLevel = true;
  return model;
}

inline void configureRv7Lidar(CKvLidar &lidar, const std::string &port) {
  LidarModel model;
  model.lidarName = QStringLiteral("RV7");
  model.baudrate = 230400;
  model.samplerate = 4;
  model.code = 50;
  model.lidarType = 4;
  model.channel = true;
  model.intensity = true;
  configureLidarModel(lidar, model, port, model.baudrate);
}
