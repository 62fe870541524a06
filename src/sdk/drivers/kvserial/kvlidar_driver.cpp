#include "kvlidar_driver.h"

#include "channel_device.h"

namespace kvlidar {

KVlidarDriver::KVlidarDriver(uint8_t channelKind)
    : GenericSerialDriverBase(channelKind), m_reader(readerHost()) {}

KVlidarDriver::~KVlidarDriver() { endScanThread(); }

uint32_t KVlidarDriver::sampleSizeFor(bool intensity, int32_t type) const {
  if (!intensity) return 2;
  // Time-of-flight lidars send a 16-bit intensity word; the others 10 bits packed with the
  // distance into three bytes.
  return type == 0 ? 4 : 3;
}

void KVlidarDriver::prepareScanReader() {
  kvserial::ReaderSettings settings;
  settings.sampleSize = sampleSize();
  settings.protocolVersion = protocolVersion;
  settings.singleChannel = singleChannel;
  settings.noSecondLevel = noSecondLevel;
  settings.modelCode = modelCode();
  settings.lidarType = lidarType;
  settings.debug = debugOutput;
  settings.byteTimeNs = m_byteTimeNs;
  m_reader.configure(settings);
}

int KVlidarDriver::startScan(bool force, uint32_t timeoutMs) {
  if (!connected) return -2;
  if (scanning) return 0;
  stop();
  updateSampleTiming();
  flushInput();
  sleepMs(30);
  // A single-channel device never answers the start.
  return startThreadAndMotor(force ? kvserial::CmdForceStartScan : kvserial::CmdStartScan, !singleChannel,
                             timeoutMs);
}

}  // namespace kvlidar
