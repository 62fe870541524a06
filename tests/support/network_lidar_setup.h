#pragma once
// The front class set up as the start dialog would for a network lidar at 'address' (a
// loopback emulator). A PLX's scan data go to the model's host address; here that is 127.0.0.1
// and 'dataPort' in place of the shipped address, which is not this computer's. Header only:
// just the tests that use CKvLidar include it.

#include "kv_lidar.h"

#include <cstdint>
#include <string>

inline void configureNetworkLidar(CKvLidar &lidar, LidarModel model, const std::string &address, uint16_t dataPort) {
  lidar.isNetwork = 1;
  lidar.lidarModel = model;
  lidar.sampleRate = model.samplerate;
  lidar.baudrate = int32_t(dataPort);
  lidar.port = address;
  if (model.lidarType == 3) lidar.host = "127.0.0.1:8080";
  lidar.lidarType = model.lidarType;
  lidar.singleChannel = !model.channel;
  lidar.singlePoint = model.singlePoint;
  lidar.intensity = model.intensity;
  lidar.modelCode = model.code;
  lidar.applyZeroOffset = model.applyZeroOffset;
}
