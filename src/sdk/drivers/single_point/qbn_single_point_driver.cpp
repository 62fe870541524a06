/*
 * Runs a single-point sensor through the generic serial scan machinery, passing the timing and
 * debug settings to m_reader and adding its own start. A start sends one command without awaiting
 * an answer, so success here says nothing about data arriving.
 */
#include "qbn_single_point_driver.h"

#include <cstdio>

namespace kvlidar {

QBNSinglePointDriver::QBNSinglePointDriver(uint8_t channelKind)
    : GenericSerialDriverBase(channelKind), m_reader(readerHost()) {}

// The thread must end here: m_reader is destroyed before the base destructor runs, and the scan
// thread reads through it.
QBNSinglePointDriver::~QBNSinglePointDriver() { endScanThread(); }

void QBNSinglePointDriver::prepareScanReader() {
  single_point::ReaderSettings settings;
  settings.protocolVersion = protocolVersion;
  settings.debug = debugOutput;
  settings.byteTimeNs = m_byteTimeNs;
  m_reader.configure(settings);
}

bool QBNSinglePointDriver::repliesAlreadyCaught() const {
  return m_inStream.healthCaught() || m_inStream.infoCaught();
}

void QBNSinglePointDriver::revolutionPublished(size_t count) {
  // A line per hand-over, 100 a second: only while debug output is on.
  if (debugOutput) std::printf("[cacheScanData] send count:%d\n", int(count));
}

void QBNSinglePointDriver::batchDone() { std::fflush(stdout); }

int QBNSinglePointDriver::startScan(bool /*force*/, uint32_t /*timeoutMs*/) {
  if (!connected) return -2;
  if (scanning) return 0;
  updateSampleTiming();
  if (connected) flushInput();
  sleepMs(30);
  return startThreadAndMotor(kvserial::CmdForceStartScan, false, 0);
}

}  // namespace kvlidar
