#pragma once
// The front class set up as the start dialog would for the emulated models: the RV7, a
// time-of-flight model of the generic series, the single-point sensor, and a network lidar of the
// shipped model list. Header only: just the tests that use CKvLidar include it.

#include "kv_lidar.h"
#include "lidar_model_json.h"

#include <QJsonObject>
#include <QString>

#include <string>

// What every model sets: the model itself, where it is, and the fields the front class copies.
inline void applyLidarModel(CKvLidar &lidar, const LidarModel &model, const std::string &port, int32_t baudOrPort) {
  lidar.lidarModel = model;
  lidar.port = port;
  lidar.baudrate = baudOrPort;
  lidar.sampleRate = model.samplerate;
  lidar.lidarType = model.lidarType;
  lidar.singleChannel = !model.channel;
  lidar.singlePoint = model.singlePoint;
}

// The model code, the intensity flag and the zero-offset step, which the scanning models set.
inline void applyScanOptions(CKvLidar &lidar, const LidarModel &model) {
  lidar.modelCode = model.code;
  lidar.intensity = model.intensity;
  lidar.applyZeroOffset = model.applyZeroOffset;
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
  applyLidarModel(lidar, model, port, model.baudrate);
  applyScanOptions(lidar, model);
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

// That model at 5000 samples per second, on a serial port (baudOrPort the baud rate) or a TCP
// address (the port).
inline void configureTofLidar(CKvLidar &lidar, const std::string &port, int32_t baudOrPort, bool network) {
  const LidarModel model = tofLidarModel(5);
  lidar.isNetwork = network ? 1 : 0;
  applyLidarModel(lidar, model, port, baudOrPort);
  applyScanOptions(lidar, model);
}

// The QBN single-point sensor on a serial port.
inline void configureSinglePointLidar(CKvLidar &lidar, const std::string &port) {
  LidarModel model;
  model.lidarName = QStringLiteral("QBN");
  model.baudrate = 230400;
  model.samplerate = 4;
  model.lidarType = 0;
  model.channel = true;
  model.singlePoint = true;
  applyLidarModel(lidar, model, port, model.baudrate);
}

// The shipped model of a lidar type, as the model file at 'modelFile' holds it.
inline LidarModel shippedModel(const QString &modelFile, int lidarType) {
  const LidarModelFile file = readLidarModelFile(modelFile);
  for (const auto &entry : file.models) {
    const LidarModel model = lidarModelFromJson(entry.toObject());
    if (model.lidarType == lidarType) return model;
  }
  return LidarModel();
}

// A network lidar at a loopback address. A PLX's scan data go to the model's host address; here
// that is 127.0.0.1 and a free port in place of the shipped address, which is not this computer's.
inline void configureNetworkLidar(CKvLidar &lidar, const LidarModel &model, const std::string &address,
                                  uint16_t dataPort) {
  lidar.isNetwork = 1;
  applyLidarModel(lidar, model, address, int32_t(dataPort));
  applyScanOptions(lidar, model);
  if (model.lidarType == 3) lidar.host = "127.0.0.1:8080";
}
