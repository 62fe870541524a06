/*
 * Runs a lidar through a series-specific driver: connects, identifies the device, settles its rate
 * and point time, then turns fetched node batches into time-stamped scans. The usual order is
 * initialize, turnOn, repeated doProcessSimple, then turnOff or disconnecting. Model, firmware,
 * offsets and rates found on the way are kept in members that the later steps read. Connection
 * states from the driver pass through a relay that is shut before stopping, so none reaches the
 * application afterwards. Zero-angle, frequency and sample-rate commands are separate exchanges
 * with the same driver.
 */
#include "kv_lidar.h"

#include "format_string.h"
#include "handover_trace.h"
#include "selog.h"
#include "thread_helpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {
constexpr uint32_t kCommandTimeoutMs = 2000;
constexpr uint32_t kFetchTimeoutMs = 2000;
constexpr int kRv7LidarType = 4;
constexpr int kRv7PacketPoints = 160;
constexpr double kPi = 3.14159265358979323846;

void sleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isNetworkType(int lidarType) { return lidarType == 2 || lidarType == 3; }

bool isKnownModelCode(int code) { return (code >= 1 && code <= 21) || (code >= 100 && code <= 102); }

// Thousands of points per second for a model code, 4 for codes not listed. getDeviceInfo compares
// the configured rate with it and does not store it.
int defaultSampleRateOf(int code) {
  switch (code) {
    case 5: case 7: case 19: case 20: return 9;
    case 6: case 9: case 14: case 15: return 5;
    case 10: return 10;
    case 12: return 3;
    case 13: case 21: return 18;
    case 100: case 101: case 102: case 200: return 20;
    default: return 4;
  }
}

// Model code 9 from firmware 2.x or x.8 on reports the zero offset in hundredths of a degree.
bool reportsHundredths(int model, uint8_t major, uint8_t minor) {
  return model == 9 && (major >= 2 || minor > 7);
}

std::string modelNameOf(int code) {
  std::string name = kvlidar::lidarModelName(code);
  // Compared letter by letter, so the spelling has to stay the same as the one lidarModelName
  // returns.
  if (name == "unkown") name = "KV-" + std::to_string(code);
  return name;
}

// The context name is part of the lookup key of a Qt translation; changing it would leave the
// messages untranslated.
QString tr(const char *text) { return QCoreApplication::translate("CKvLidar", text); }
}  // namespace

// The node array is sized once here, and its size is the capacity given to each fetch. lastScanEnd
// starts at the present time so that the first scan has a valid predecessor to be compared with.
CKvLidar::CKvLidar()
    : lastScanEnd(getTimeNs()), m_nodes(size_t(kMaxNodesPerBatch)) {
  m_rateWindow.restartAll(lastScanEnd);
}

CKvLidar::~CKvLidar() { disconnecting(); }

// ---------------------------------------------------------------------------------------------
// Set-up and connection

int CKvLidar::initialize() {
  // Opened before connecting, because relayState drops whatever arrives while the relay is shut.
  openStateRelay();
  if (!checkCOMMs()) {
    std::fprintf(stderr, "[CKvLidar::initialize] Error initializing KVLIDAR check Comms.\n");
    return kInitializeNoConnection;
  }
  // A single-point device is asked for neither health nor identity, so model, firmware and offsets
  // keep the values they had.
  if (singlePoint) return 0;
  if (!checkStatus()) {
    std::fprintf(stderr, "[CKvLidar::initialize] Error initializing KVLIDAR check status.\n");
    return m_internalError ? kInitializeDeviceFault : kInitializeNoIdentity;
  }
  return 0;
}

void CKvLidar::handOverCallbacks(kvlidar::DriverInterface &driver) {
  StateCallback application;
  StateCallback parsing;
  {
    // Copied out so that m_sharedLock is not held while calling into the driver.
    std::lock_guard<std::mutex> guard(m_sharedLock);
    application = m_autoConnectCallback;
    parsing = m_parsingCallback;
  }
  // The driver keeps the application's callbacks as they were now; the front class notes the
  // reconnection's state first, so that whoever the application tells already finds it.
  driver.setAutoConnectCallback(
      [this, application](int32_t state) { relayState(application, state, true); });
  // Set only when the application registered one. The auto-connect callback above is set
  // regardless, because this class follows the reconnection states itself.
  if (parsing)
    driver.setParsingCallback([this, parsing](int32_t state) { relayState(parsing, state, false); });
  driver.setLaserInfoCallback([this](device_info info) { onLaserInfoCallback(info); });
  driver.setZeroAngleOffsetCallback([this](float offsetDeg) { onZeroAngleOffsetCallback(offsetDeg); });
  driver.debugOutput = debugON.load();
  driver.dtrPolarity = !lidarModel.lidarDtr;
  driver.noSecondLevel = lidarModel.noSecondLevel;
  driver.applyZeroOffset = applyZeroOffset;
  driver.protocolVersion = lidarModel.version;
}

// Creates the driver once and connects it. An open connection is left alone, and after a failed
// attempt the driver object stays for the next call, still holding the callbacks it was given.
bool CKvLidar::checkCOMMs() {
  if (!m_driver) {
    m_driver.reset(createDriver());
    if (!m_driver) {
      std::fprintf(stderr, "[CKvLidar] Error, no driver for lidar type %d in this build\n", lidarType);
      return false;
    }
    handOverCallbacks(*m_driver);
  }
  if (m_driver->isConnected()) return true;

  // Port names need no prefix here: the serial port resolves a bare name under /dev and takes a
  // path as it stands.
  handOverHostAddress();
  // For a network lidar, port holds the address and baudrate the port number, as the error message
  // below shows.
  if (m_driver->connect(port.c_str(), uint32_t(baudrate)) == 0) {
    // These follow a successful connect, so connect itself runs with the values the driver already
    // had.
    m_driver->singleChannel = singleChannel;
    m_driver->lidarType = lidarType;
    m_driver->setIntensityEnabled(intensity);
    maxIntensity = scan_conversion::maxIntensityFor(lidarModel.byteSize);
    return true;
  }
  if (isNetwork)
    std::fprintf(stderr, "[CKvLidar] Error, cannot bind to the specified %s[%s] and %s[%d]\n",
                 "IP Adddress", port.c_str(), "network port", baudrate);
  else
    std::fprintf(stderr, "[CKvLidar] Error, cannot bind to the specified %s[%s] and %s[%d]\n",
                 "serial port", port.c_str(), "baudrate", baudrate);
  return false;
}

bool CKvLidar::checkStatus() {
  // A late or unreadable health answer is only logged: the device may still tell who it is and
  // scan. One that reports an internal error asks to be rebooted and is not used.
  if (lidarType != kRv7LidarType) {
    getDeviceHealth();
    if (m_internalError) return false;
  }
  return getDeviceInfo();
}

// Stops the driver before asking, so a call during a scan ends that scan. m_internalError is
// cleared first and set again by status 2, which lets initialize tell a faulty device from a
// silent one.
bool CKvLidar::getDeviceHealth() {
  SeLog::debug("%s", "getDeviceHealth");
  m_internalError = false;
  if (!m_driver) return false;
  m_driver->stop();
  std::printf("[KVLIDAR]:SDK Version: %s\n", m_driver->getSDKVersion().c_str());
  health_status health;
  const int result = m_driver->getHealth(health, 300);
  if (result != 0) {
    std::fprintf(stderr, "Error, cannot retrieve Kv Lidar health code: %x\n", unsigned(result));
    return false;
  }
  std::printf("[KVLIDAR]:Lidar running correctly ! The health status: %s\n",
              health.status ? "bad" : "good");
  // Status 2 alone refuses the device: a status of 1 is printed as bad above and still returns
  // true.
  if (health.status == 2) {
    std::fprintf(stderr, "Error, Kv Lidar internal error detected. Please reboot the device to retry.\n");
    m_internalError = true;
    return false;
  }
  return true;
}

// Locked because printIdentity also runs from the driver's laser info callback, while other code
// reads the text as a key for the stored sample rate.
void CKvLidar::setSerialDigits(const std::string &digits) {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  serialDigits = digits;
}

std::string CKvLidar::serialDigitsText() const {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  return serialDigits;
}

// The header is used as a printf format, so its conversions must match the chosen branch: port,
// baud rate, major, minor, hardware and model name with a connection; major, minor, hardware and
// sample rate without. Firmware 0x0105 prints as 1.5.
std::string CKvLidar::printIdentity(const device_info &info, const char *header, bool withConnection) {
  const uint8_t major = uint8_t(info.firmwareVersion >> 8);
  const uint8_t minor = uint8_t(info.firmwareVersion & 0xFF);
  if (withConnection)
    std::printf(header, port.c_str(), baudrate, unsigned(major), unsigned(minor),
                unsigned(info.hardwareVersion), modelNameOf(info.model).c_str());
  else
    std::printf(header, unsigned(major), unsigned(minor), unsigned(info.hardwareVersion), sampleRate.load());
  std::string digits;
  // The console shows the bytes in hexadecimal while the returned text joins them in decimal: a
  // byte of 12 prints as C and adds 12 to the text. Stored sample rates are looked up by the
  // decimal text, so its form must not change.
  for (uint8_t byte : info.serialNumber) {
    std::printf("%01X", unsigned(byte));
    digits += std::to_string(unsigned(byte));
  }
  std::printf("\n");
  setSerialDigits(digits);
  return digits;
}

static const char kConnectionHeader[] =
    "[KVLIDAR] Connection established in [%s][%d]:\nFirmware version: %u.%u\nHardware version: "
    "%u\nModel: %s\nSerial: ";

// Asks for the identity, refuses unknown models, then fills the members that scanning depends on.
// RV7 devices skip the model check and the frequency query.
bool CKvLidar::getDeviceInfo() {
  if (!m_driver) return false;
  device_info info;
  if (m_driver->getDeviceInfo(info, 1000) != 0) {
    std::fprintf(stderr, "get Device Information Error\n");
    return false;
  }
  if (lidarType != kRv7LidarType) {
    // The offset is subtracted from the reading below, so version 1 clears it first: 1000 from the
    // device then becomes 10.0 Hz.
    if (lidarModel.version == 1) frequencyOffset = 0;
    const int code = info.model;
    // A configured modelCode admits a device that the list does not know; -1 admits none.
    if (!isKnownModelCode(code) && !(modelCode != -1 && modelCode == code)) {
      std::printf("[KVLIDAR INFO] Current SDK does not support current lidar models[%s]\n",
                  modelNameOf(code).c_str());
      return false;
    }
    // Models 6, 11 and 12 are asked for their frequency only as network types, or as type 0 with
    // two-way communication.
    const bool noFrequencyQuery = (code == 6 || code == 11 || code == 12) &&
                                  !(lidarType == 2 || lidarType == 3 || (lidarType == 0 && !singleChannel));
    if (!noFrequencyQuery) {
      scan_frequency frequency;
      // Only a successful answer carries a frequency.
      if (m_driver->getScanFrequency(frequency, kCommandTimeoutMs) == 0)
        scanFrequency = float(frequency.frequency) / 100.0f - frequencyOffset;
    }
    if (lidarModel.version == 0) frequencyOffset = 0.4f;
    std::printf("protocol version: %d[%f]\n", lidarModel.version, double(frequencyOffset));
  }
  deviceModel = info.model;
  const int defaultRate = defaultSampleRateOf(info.model);
  m_driver->setIntensityEnabled(intensity);
  firmwareMajor = uint8_t(info.firmwareVersion >> 8);
  firmwareMinor = uint8_t(info.firmwareVersion & 0xFF);
  const std::string digits = printIdentity(info, kConnectionHeader, true);

  const int code = info.model;
  const bool fixedRateModel = code == 5 || code == 7 || code == 8 || code == 13 || code == 20 ||
                              code == 21 || (code >= 100 && code <= 102);
  // Otherwise the point time stays as it was. The configured rate is used, not the default: 9
  // gives 1e9 / 9000 = 111111 ns.
  if (fixedRateModel || sampleRate != defaultRate)
    applyPointTime(pointTimeForRate(sampleRate, m_pointTime));
  std::printf("[KVLIDAR INFO] Current Sampling Rate : %dK\n", sampleRate.load());

  if (code == 9 || code == 14 || code == 15 || code == 16 || code == 19 || (code >= 100 && code <= 102))
    checkCalibrationAngle(digits);
  // Comes last, so that an application reading this object from its callback finds the model,
  // firmware, serial text and zero offset already stored.
  callLaserInfoCallback(info);
  return true;
}

void CKvLidar::callLaserInfoCallback(device_info info) {
  LaserInfoCallback callback;
  {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    callback = m_laserInfoCallback;
  }
  // Called outside the lock: the application may call back into this object.
  if (callback) callback(info);
}

// Takes over model, firmware and serial text alone; frequency, point time and zero offset stay as
// they were.
void CKvLidar::onLaserInfoCallback(device_info info) {
  deviceModel = info.model;
  firmwareMajor = uint8_t(info.firmwareVersion >> 8);
  firmwareMinor = uint8_t(info.firmwareVersion & 0xFF);
  printIdentity(info, kConnectionHeader, true);
  callLaserInfoCallback(info);
}

// zeroOffset keeps what the device reported, while angleOffset is what conversion applies; it is 0
// when the correction is switched off.
void CKvLidar::onZeroAngleOffsetCallback(float offsetDeg) {
  zeroOffset = offsetDeg;
  angleOffset = applyZeroOffset ? offsetDeg : 0.0f;
}

// Reads the device's zero offset. angleOffset is cleared beforehand, so a failure leaves scans
// unshifted, while zeroOffset keeps its last value.
void CKvLidar::checkCalibrationAngle(const std::string &serialText) {
  angleOffset = 0;
  offsetCorrected = false;
  if (!m_driver) return;
  bool taken = false;
  int32_t angle = 0;
  // An attempt asks a second time when its first answer is out of range, so up to four requests
  // can go out, each with its own time-out.
  for (int attempt = 0; attempt < 2 && !taken; ++attempt) {
    zero_offset_record record;
    if (m_driver->getZeroOffsetAngle(record, kCommandTimeoutMs) != 0) {
      std::printf("Failed to get zero Offset Angle\n");
      continue;
    }
    if (record.angle >= -36000 && record.angle <= 36000) {
      angle = record.angle;
      taken = true;
    } else if (m_driver->getZeroOffsetAngle(record, kCommandTimeoutMs) == 0) {
      angle = record.angle;  // the second answer is taken as it comes
      taken = true;
    }
  }
  if (!taken) {
    std::printf("[KVLIDAR INFO] Current %s AngleOffset : %f°\n",
                offsetCorrected ? "corrected" : "uncorrrected", double(angleOffset.load()));
    return;
  }
  float offset;
  bool corrected;
  // Two units are in use: 1800 in hundredths and 72 in quarters both mean 18 degrees. The values
  // taken as uncorrected, 18000 and 720, are both 180 degrees.
  if (reportsHundredths(deviceModel, firmwareMajor, firmwareMinor)) {
    offset = float(angle) / 100.0f;
    corrected = angle != 18000;
  } else {
    offset = float(angle) * 0.25f;
    corrected = angle != 720;
  }
  angleOffset = offset;
  zeroOffset = offset;
  offsetCorrected = corrected;
  std::printf("[KVLIDAR INFO] Successfully obtained the %s offset angle[%f] from the lidar[%s]\n",
              corrected ? "corrected" : "uncorrrected", double(offset), serialText.c_str());
  // Done after the report, so the log shows the device's offset even when scans do not use it.
  if (!applyZeroOffset) angleOffset = 0;
}

// Looked up at each delivery, so a new callback works at once. The two state callbacks below are
// copied when a driver is created, and an existing driver keeps the ones it was given.
void CKvLidar::RegisterLIDARDriverLaserInfoCallback(LaserInfoCallback callback) {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  m_laserInfoCallback = std::move(callback);
}

void CKvLidar::RegisterLIDARDriverAutoConnectCallback(StateCallback callback) {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  m_autoConnectCallback = std::move(callback);
}

void CKvLidar::RegisterLIDARDriverPasringCallback(StateCallback callback) {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  m_parsingCallback = std::move(callback);
}

// The relay is shut first: that waits for a state callback still running on the scan thread, and
// later ones are dropped while the driver is disconnected and destroyed.
void CKvLidar::disconnecting() {
  closeStateRelay();
  if (m_driver) {
    m_driver->disconnect();
    m_driver.reset();
  }
  scanning = false;
  clearReconnectionState();
}

void CKvLidar::clearReconnectionState() { m_reconnecting = false; }

// The callback runs with m_relayLock held, which is how closeStateRelay can wait for it. A state
// callback must therefore not call initialize, turnOn, turnOff or disconnecting: each would lock
// the same non-recursive mutex again on this thread.
void CKvLidar::relayState(const StateCallback &callback, int state, bool reconnection) {
  std::lock_guard<std::mutex> guard(m_relayLock);
  if (!m_relayOpen) return;
  if (reconnection) noteReconnectionState(state);
  if (callback) callback(state);
}

void CKvLidar::openStateRelay() {
  std::lock_guard<std::mutex> guard(m_relayLock);
  m_relayOpen = true;
}

void CKvLidar::closeStateRelay() {
  // Waits for a state being relayed on the scan thread.
  std::lock_guard<std::mutex> guard(m_relayLock);
  m_relayOpen = false;
}

void CKvLidar::noteReconnectionState(int32_t state) {
  switch (state) {
    case kvlidar::AutoConnectStarted:
    case kvlidar::AutoConnectAttemptFailed:
      m_reconnecting = true;
      break;
    case kvlidar::AutoConnectDone:
    case kvlidar::AutoConnectGaveUp:
      m_reconnecting = false;
      break;
    default:
      break;  // a step of the reconnection under way (the last attempt, the series' own)
  }
}

std::string CKvLidar::DescribeError() {
  if (!m_driver) return std::string();
  const char *text = m_driver->DescribeError(true);
  return text ? std::string(text) : std::string();
}

void CKvLidar::setStartDebugON(bool on) {
  // Remembered as well, because a driver created later takes its setting from here.
  debugON = on;
  if (m_driver) m_driver->debugOutput = on;
}

// ---------------------------------------------------------------------------------------------
// Scanning

uint64_t CKvLidar::pointTimeForRate(double rateK, uint64_t fallback) {
  // The negated comparison also catches NaN. The result is cut to whole nanoseconds: 20 gives
  // 50000. A rate so high that a point lasts under 1 ns keeps the fallback, so the function adds
  // no zero of its own.
  if (!(rateK > 0) || !std::isfinite(rateK)) return fallback;
  const double ns = 1e9 / (rateK * 1000.0);
  return ns >= 1.0 ? uint64_t(ns) : fallback;
}

void CKvLidar::applyPointTime(uint64_t pointTimeNs) {
  m_pointTime = pointTimeNs;
  // The driver's field is 32 bits wide; a longer time is held at the maximum rather than wrapped
  // to a short one.
  if (m_driver) m_driver->pointTimeNs = uint32_t(std::min<uint64_t>(pointTimeNs, UINT32_MAX));
}

void CKvLidar::settleFixedSize() {
  // Points per revolution; a frequency at or below 0.1 Hz gives no sensible count.
  const double hz = double(scanFrequency.load()) - 0.1;
  // 20 thousand points per second at 10 Hz give 20000 / 9.9, cut to 2020. Without a usable
  // frequency the previous size stays.
  if (hz > 0) fixedSize = int32_t(double(sampleRate) * 1000.0 / hz);
}

bool CKvLidar::turnOn() {
  if (!m_driver) return false;
  // Both must agree: if the driver's scan thread has ended, the scan is started afresh although
  // the flag is still set.
  if (scanning && m_driver->isScanning()) return true;
  openStateRelay();
  clearReconnectionState();
  int result = m_driver->startScan(false, kCommandTimeoutMs);
  if (result != 0) result = m_driver->startScan(false, kCommandTimeoutMs);
  if (result != 0) {
    m_driver->stop();
    std::fprintf(stderr, "[CKvLidar] Failed to start scan mode: 0x%x\n", unsigned(result));
    scanning = false;
    return false;
  }
  // Taken over before the check, which uses it as the fallback for rates that cannot be converted;
  // it is read again once the check has passed.
  m_pointTime = m_driver->pointTimeNs.load();
  if (checkLidarAbnormal()) {
    m_driver->stop();
    std::fprintf(stderr, "[CKvLidar] Failed to turn on the Lidar, because the lidar is blocked or the lidar hardware is faulty.\n");
    scanning = false;
    return false;
  }
  if (lidarType == kRv7LidarType) {
    angularSpan = 360.0f;
  } else {
    // For two-way devices the rate is stored under the serial text. When the next check finds the
    // same rate there, it can finish after its first successful fetch.
    if (singleChannel && !isNetworkType(lidarType))
      handleSingleChannelDevice();
    else if (m_sampleRateStore)
      m_sampleRateStore->setDeviceSampleRate(QString::fromStdString(serialDigitsText()), sampleRate);
    angularSpan = 360.0f;
    // The field of view the lidar is configured for replaces the angle limits: 45 to 315 degrees
    // gives a span of 270.
    if (isNetworkType(lidarType)) {
      const net_config config = m_driver->cachedScanConfig();
      angularSpan = float(config.fov_end - config.fov_start);
      maxAngle = float(config.fov_end);
      minAngle = float(config.fov_start);
    }
  }
  lastFrequency = 0;
  // Restarted after the check, which can take seconds that must not count as scanning time.
  m_rateWindow.restartAll(getTimeNs());
  scanning = true;
  m_pointTime = m_driver->pointTimeNs.load();
  m_driver->setAutoReconnect(autoReconnect);
  std::printf("[KVLIDAR INFO] Now KVLIDAR is scanning ......\n");
  return true;
}

// True means the lidar is unusable. The first loop looks for a quick confirmation, the second
// samples batch sizes; network types pass with their first good fetch, others by a matching stored
// rate, a steady rate estimate or two collected sizes.
bool CKvLidar::checkLidarAbnormal() {
  if (!m_driver) return true;
  if (abnormalCheckCount < 2) abnormalCheckCount = 2;
  std::vector<size_t> sizes;
  int attempts = 0;
  bool lastFetchOk = false;
  const bool twoWay = !singleChannel;

  for (int pass = 0; pass < abnormalCheckCount; ++pass) {
    // The pause grows with the pass: none, 1 s, 2 s and so on.
    if (pass > 0) sleepMs(int64_t(pass) * 1000);
    size_t count = 0;
    // The ten fetches are shared by all passes; once they are used up, a later pass goes straight
    // to sampling.
    bool collect = attempts >= 10;
    while (attempts < 10) {
      count = m_nodes.size();
      const uint64_t t0 = getTimeNs();
      lastFetchOk = m_driver->fetchScanNodes(m_nodes.data(), count, kFetchTimeoutMs) == 0;
      const double seconds = double(getTimeNs() - t0) / 1e9;
      ++attempts;
      if (lastFetchOk) {
        if (isNetworkType(lidarType)) return false;
        // Two-way serial devices are judged by the stored rate, where a missing store counts as 0.
        // The others go through the rate estimate, but it ends the check here only for two-way
        // devices; single-channel ones continue to the sampling below.
        if (twoWay && lidarType != kRv7LidarType) {
          const int stored = m_sampleRateStore
                                 ? m_sampleRateStore->deviceSampleRate(QString::fromStdString(serialDigitsText()))
                                 : 0;
          if (stored == sampleRate) {
            applyPointTime(pointTimeForRate(sampleRate, m_pointTime));
            return false;
          }
        } else if (count > 0 && CalculateSampleRate(count) && twoWay) {
          return false;
        }
      }
      if (attempts == 10) {
        collect = lastFetchOk;
        break;
      }
      // A single-channel batch that took 50 ms or longer leads on to sampling; quicker ones and
      // those of two-way devices are followed by another fetch.
      if (seconds < 0.05 || twoWay) {
        if (!lastFetchOk) break;  // the pass ends
        continue;
      }
      collect = lastFetchOk;
      break;
    }
    if (!collect) continue;

    sizes.push_back(count);
    for (int fetch = 0; fetch < 5; ++fetch) {
      count = m_nodes.size();
      const uint64_t t0 = getTimeNs();
      lastFetchOk = m_driver->fetchScanNodes(m_nodes.data(), count, kFetchTimeoutMs) == 0;
      const double seconds = double(getTimeNs() - t0) / 1e9;
      if (!lastFetchOk) continue;
      if (isNetworkType(lidarType)) return false;
      const bool settled = count > 0 && CalculateSampleRate(count);
      // Drops an odd early batch: with 300 in the list, a batch of 420 removes it, and 420 is then
      // added alone.
      if (!sizes.empty() && std::llabs((long long)sizes.front() - (long long)count) > 10)
        sizes.erase(sizes.begin());
      // Durations outside 20 to 500 ms are not used to measure a rate. For a single-channel device
      // 450 nodes in 0.1 s are 4500 per second, rounded to 5 thousand. RV7 cuts the shown rate to
      // whole thousands but derives the point time from the exact figure.
      if (seconds > 0.02 && seconds < 0.5 && !settled && count > 0) {
        const double perSecond = double(count) / seconds;
        if (lidarType == kRv7LidarType) {
          sampleRate = int32_t(perSecond / 1000.0);
          applyPointTime(pointTimeForRate(perSecond / 1000.0, m_pointTime));
          std::printf("sampleRate:%f,m_pointTime:%d\n", perSecond / 1000.0, int(m_pointTime.load()));
        } else if (singleChannel) {
          sampleRate = int32_t((perSecond + 500.0) / 1000.0);
          applyPointTime(pointTimeForRate(sampleRate, m_pointTime));
        }
      }
      sizes.push_back(count);
      if (settled) break;
    }
    if (sizes.size() >= 2) {
      size_t sum = 0;
      for (size_t s : sizes) sum += s;
      // The mean rounded to the nearest ten: 712 and 715 average 713, which becomes 710.
      fixedSize = int32_t((sum / sizes.size() + 5) / 10 * 10);
      return false;
    }
  }
  // No pass collected two sizes, so the last fetch decides: a device that still delivers is
  // accepted.
  return !lastFetchOk;
}

// Estimates the rate from one batch, and returns true once two estimates in a row agree. A batch
// whose first node carries no frequency tells nothing and leaves the histogram alone.
bool CKvLidar::CalculateSampleRate(size_t nodeCount) {
  if (nodeCount < 1) return false;
  double hz = m_nodes[0].scanFrequency / 10.0;
  if (hz == 0) return false;
  if (lidarType == 0 && !scan_conversion::isEarlyWrFirmware(deviceModel, firmwareMajor, firmwareMinor)) hz += 3.0;
  // Rounded to thousands of points per second: 500 nodes at 8 Hz are 4000, giving 4; with the 3 Hz
  // added above they are 5500, giving 6.
  const int estimate = int((double(nodeCount) * hz + 500.0) / 1000.0);
  rateHistogram[estimate] += 1;
  if (rateHistogram.size() == 1 && rateHistogram.begin()->second > 1) {
    // The configured rate, not the estimate: the estimate only confirms the stream is steady.
    applyPointTime(pointTimeForRate(sampleRate, m_pointTime));
    // Single-channel devices get their size from the averaged batches in checkLidarAbnormal
    // instead.
    if (!singleChannel) settleFixedSize();
    std::printf("[KVLIDAR]:Fixed Size: %d\n", fixedSize.load());
    std::printf("[KVLIDAR]:Sample Rate: %dK\n", sampleRate.load());
    return true;
  }
  // Neither of two differing estimates is kept: after 4 and 5 the count starts from nothing, so
  // two new equal ones are needed.
  if (rateHistogram.size() > 1) rateHistogram.clear();
  return false;
}

// Refills one shared object for each batch, so a changed setting takes effect with the next scan.
// The returned reference shows the new values after the next call.
ScanConversionSettings &CKvLidar::conversionSettings() {
  ScanConversionSettings &s = m_conversion;
  s.minRange = minRange;
  s.maxRange = maxRange;
  s.minAngleDeg = minAngle;
  s.maxAngleDeg = maxAngle;
  s.angleOffsetDeg = angleOffset;
  s.angularSpanDeg = angularSpan;
  s.reversion = reversion;
  s.inverted = inverted;
  s.fixedResolution = fixedResolution;
  s.fixedSize = fixedSize;
  s.ignoreArray = ignoreArray;  // reuses the capacity from batch to batch
  s.lidarType = lidarType;
  s.modelLidarType = lidarModel.lidarType;
  s.singlePoint = singlePoint;
  s.deviceModel = deviceModel;
  s.firmwareMajor = firmwareMajor;
  s.firmwareMinor = firmwareMinor;
  s.byteSize = lidarModel.byteSize;
  s.protocolVersion = lidarModel.version;
  return s;
}

// Fetches one batch, works out when its points were measured and converts it. The return value
// tells whether scan was filled; flag is true either way.
bool CKvLidar::doProcessSimple(LaserScan &scan, bool &flag) {
  flag = true;
  if (!m_driver || !scanning || !m_driver->isScanning()) {
    // Paces a caller that loops without checking the result; a frequency that is not positive
    // would make the pause a division by zero.
    const float hz = scanFrequency;
    // About a fifth of a revolution: 20 ms at 10 Hz.
    sleepMs(hz > 0.1f && std::isfinite(hz) ? int64_t(200.0f / hz) : 20);
    m_rateWindow.restartAll(getTimeNs());
    return false;
  }
  const uint64_t t0 = getTimeNs();
  size_t n = m_nodes.size();
  const int result = m_driver->fetchScanNodes(m_nodes.data(), n, kFetchTimeoutMs);
  const uint64_t t1 = getTimeNs();
  if (result != 0 || n == 0) {
    // A gap in the stream: every module's window starts again after it.
    m_rateWindow.restartAll(t0);
    return false;
  }

  // A type 2 lidar sends no points for the part of the turn it does not see, yet that part takes
  // time. With a span of 270 degrees and 540 points the spacing is 0.5 degrees, so 180 points are
  // added and the revolution counts 720. The test for zero spacing prevents a division by zero.
  uint64_t revolutionPoints = n;
  const float span = angularSpan;
  if (lidarType == 2 && span / float(n) != 0.0f)
    revolutionPoints = n + uint64_t(std::max(0.0f, (360.0f - span) / (span / float(n))));
  const uint64_t pointTime = m_pointTime;
  // From the first point to the last there is one interval fewer than points: 720 points of 50000
  // ns last 35.95 ms. The count is at least 1 here, so the subtraction cannot wrap.
  const uint64_t durationNs = pointTime * (revolutionPoints - 1);
  const uint64_t delayNs = m_nodes[0].stamp;

  // Stamps are ns since 1601, beyond the range of a signed 64-bit value; offsets are applied as
  // signed adjustments in modular unsigned arithmetic.
  uint64_t end;
  uint64_t start;
  if (lidarType == kRv7LidarType) {
    end = t1 - delayNs;
    start = end - durationNs;
    // A scan is not dated before its fetch began; the whole interval is moved so that its length
    // stays the same.
    if (t0 > start) {
      start = t0;
      end = t0 + durationNs;
    }
  } else {
    // The end is the arrival time, shifted by the configured offset in seconds and moved back by
    // one point time and the delay given in the first node.
    const int64_t adjustNs = int64_t(double(timeOffset) * 1e9) - int64_t(pointTime) - int64_t(delayNs);
    end = t1 + uint64_t(adjustNs);
    start = end - durationNs;
    if (t0 > start) {
      start = t0;
      end = t0 + durationNs;
    }
    // Keeps successive scans from overlapping: this one starts at least one point time after the
    // end of the previous one. It must follow the t0 limit, which could otherwise move the start
    // back into the previous scan.
    if (lastScanEnd + pointTime >= start) {
      start = lastScanEnd + pointTime;
      end = start + durationNs;
    }
  }

  const uint8_t moduleByte = m_nodes[0].moduleIndex;
  const int slot = SampleRateWindow::slotOf(moduleByte);
  m_rateWindow.account(slot, revolutionPoints, start, t1 - t0, durationNs);
  lastScanEnd = end;

  scan_conversion::convertBatch(m_nodes.data(), n, conversionSettings(),
                                BatchTiming{start, pointTime, durationNs}, scan);
  scan.moduleIndex = moduleByte;
  lastFrequency = scan.scanFrequency;
  handover_trace::mark(handover_trace::Converted);

  // Without a count for this module there is no measured rate, and scan keeps what the conversion
  // put there.
  if (m_rateWindow.count(slot) == 0) return true;
  scan.sampleRate = m_rateWindow.rate(slot, end);
  if (lidarType == kRv7LidarType) {
    // For RV7 the frequency counts packets of 160 points: 16000 points per second give 100.
    scan.scanFrequency = double(scan.sampleRate) / kRv7PacketPoints;
    return true;
  }
  const int64_t deviation = std::llabs(int64_t(scan.sampleRate) - int64_t(sampleRate) * 1000);
  // A window that drifted from the configured rate starts again. At 5 thousand, a measured 5300
  // restarts it at once, while 5040 does so only when the window is older than 10 seconds.
  if (deviation > 250 || (m_rateWindow.age(slot, end) > 10000000000ull && deviation > 30))
    m_rateWindow.restart(slot, start);
  return true;
}

bool CKvLidar::isRecovering() const {
  // The driver's scan thread alone decides when an outage is over: it ends when it gave up, so
  // no fetch that happened to end at that moment can tell a device that is back from one that
  // is lost.
  return scanning && autoReconnect && m_driver && m_driver->isScanning();
}

// Shuts the relay before stopping, so states caused by the stop do not reach the application. The
// driver object is kept, so turnOn can start again without initialize.
bool CKvLidar::turnOff() {
  closeStateRelay();
  if (m_driver) m_driver->stop();
  if (scanning) std::printf("[KVLIDAR INFO] Now KVLIDAR Scanning has stopped ......\n");
  scanning = false;
  clearReconnectionState();
  return true;
}

uint8_t CKvLidar::parsePackageNode(const node_info &node, LaserDebug &debug) {
  return scan_conversion::parsePackageNode(node, debug);
}

bool CKvLidar::isRangeIgnore(float angleRad) const {
  return scan_conversion::isRangeIgnore(angleRad, ignoreArray);
}

bool CKvLidar::isRangeValid(float rangeM) const {
  return scan_conversion::isRangeValid(rangeM, minRange, maxRange);
}

// Runs after the scan has started. A failed query is passed over: scanning goes on with the model
// and serial text known so far.
void CKvLidar::handleSingleChannelDevice() {
  if (!m_driver || !m_driver->singleChannel) return;
  device_info info;
  if (m_driver->getDeviceInfo(info, kCommandTimeoutMs) != 0) return;
  deviceModel = info.model;
  printIdentity(info, "[KVLIDAR] Device Info:\nFirmware version: %u.%u\nHardware version: %u\nModel: %dK\nSerial: ", false);
  std::printf("[KVLIDAR INFO] Current Sampling Rate : %dK\n", sampleRate.load());
}

// ---------------------------------------------------------------------------------------------
// Device commands

bool CKvLidar::getCurrentScanFrequency(scan_frequency &frequency) {
  // Refused during a scan and on send-only devices, which cannot be asked; otherwise one failed
  // query is repeated.
  if (!m_driver || scanning || singleChannel) return false;
  if (m_driver->getScanFrequency(frequency, kCommandTimeoutMs) == 0) return true;
  return m_driver->getScanFrequency(frequency, kCommandTimeoutMs) == 0;
}

// Moves the device to the wanted frequency in steps of 1 and 0.1 Hz, then stores what the device
// reports. The result tells whether the device answered, not whether the target was reached.
bool CKvLidar::checkScanFrequency() {
  const float target = scanFrequency;
  const int model = deviceModel;
  bool inRange;
  if (model < 100)
    inRange = target >= 3 && target <= 16;
  else
    inRange = target >= 1 && (target <= 18 || (target <= 50 && model > 199));
  // The device runs above the nominal figure by the offset: with 0.4, a target of 10 asks for
  // 10.4, and a reading of 1040 turns back into 10.0 below.
  scanFrequency = target + frequencyOffset;
  if (!m_driver) return true;
  // A step or read the device did not answer: it cannot be reached.
  bool answered = true;
  if (!inRange) {
    std::fprintf(stderr, "current scan frequency[%f] is out of range.\n", double(target));
  } else {
    scan_frequency read;
    // Steps only from a frequency the device really answered with.
    if (m_driver->getScanFrequency(read, kCommandTimeoutMs) == 0) {
      // c is the distance still to go. From 8.0 to 10.4 it is 2.4: two full steps leave 0.4, then
      // four fine steps finish. The limits lie just under the step sizes so that float rounding
      // does not lose the last step.
      float c = scanFrequency - float(read.frequency) / 100.0f;
      scan_frequency answer;
      auto step = [&](int (kvlidar::DriverInterface::*command)(scan_frequency &, uint32_t), float by) {
        if ((m_driver.get()->*command)(answer, kCommandTimeoutMs) != 0) answered = false;
        c -= by;
      };
      if (c > 0) {
        while (answered && c > 0.95f) step(&kvlidar::DriverInterface::raiseScanFrequency, 1.0f);
        while (answered && c > 0.09f) step(&kvlidar::DriverInterface::raiseScanFrequencyFine, 0.1f);
      } else {
        while (answered && c < -0.95f) step(&kvlidar::DriverInterface::lowerScanFrequency, -1.0f);
        while (answered && c < -0.09f) step(&kvlidar::DriverInterface::lowerScanFrequencyFine, -0.1f);
      }
    } else {
      answered = false;
    }
  }
  scan_frequency read;
  if (m_driver->getScanFrequency(read, kCommandTimeoutMs) != 0) {
    // The target was never the device's frequency: it stays where the caller put it and the
    // caller hears of the failure.
    scanFrequency = target;
    return false;
  }
  scanFrequency = float(read.frequency) / 100.0f - frequencyOffset;
  settleFixedSize();
  std::printf("[KVLIDAR INFO] Current Scan Frequency: %fHz\n", double(scanFrequency.load()));
  return answered;
}

// Runs one text command, with a second try if asked. The answer is cleared in between so that no
// remains of the first try are searched for a confirmation. The driver is checked here because the
// callers' lambdas use it unchecked.
int CKvLidar::textExchange(const std::function<int(std::string &, size_t &)> &exchange, bool retry,
                           std::string &answer) {
  if (!m_driver) return -2;
  size_t count = 0;
  answer.clear();
  int result = exchange(answer, count);
  if (result != 0 && retry) {
    answer.clear();
    result = exchange(answer, count);
  }
  std::printf("%s\n", answer.c_str());
  std::fflush(stdout);
  return result;
}

bool CKvLidar::DebugON() {
  std::string answer;
  const int result = textExchange(
      [this](std::string &text, size_t &count) { return m_driver->debugOn(text, count, 13, kCommandTimeoutMs); },
      true, answer);
  return result == 0 && answer.find("ON") != std::string::npos;
}

bool CKvLidar::EnterTextModel() {
  std::string answer;
  return textExchange([this](std::string &text, size_t &count) {
           return m_driver->enterTextMode(text, count, 20, kCommandTimeoutMs);
         }, false, answer) == 0;
}

bool CKvLidar::saveAngleToLidar(const std::string &command) {
  std::string answer;
  return textExchange([this, &command](std::string &text, size_t &count) {
           return m_driver->sendText(command, text, count, 20, kCommandTimeoutMs);
         }, true, answer) == 0;
}

bool CKvLidar::ExitTextModel() {
  std::string answer;
  return textExchange([this](std::string &text, size_t &count) {
           return m_driver->exitTextMode(text, count, 20, kCommandTimeoutMs);
         }, true, answer) == 0;
}

bool CKvLidar::SaveAngleMemery() {
  std::string answer;
  // A completed exchange is not enough: the answer must also hold one of the three confirmations
  // below.
  if (textExchange([this](std::string &text, size_t &count) {
        return m_driver->saveToMemory(text, count, 20, kCommandTimeoutMs);
      }, true, answer) != 0)
    return false;
  return answer.find("Save") != std::string::npos || answer.find("Conf") != std::string::npos ||
         answer.find("OK") != std::string::npos;
}

// Adds degrees to the device's zero and stores it there: debug mode, text mode, write, leave text
// mode, save, then read back and compare. message stays empty on success and otherwise gives the
// reason for the user.
bool CKvLidar::saveZeroAngle(double degrees, QString &message) {
  message.clear();
  if (!m_driver) {
    message = tr("空指针!!!");
    return false;
  }
  if (!m_driver->isConnected() && !checkCOMMs()) {
    message = tr("连接串口失败!!!");
    return false;
  }
  if (m_driver->isScanning()) {
    message = tr("雷达在扫描模式,不能保存零位!!!");
    return false;
  }
  if (!applyZeroOffset) angleOffset = 0;

  // The new zero as degrees in (-180, 180], rounded half away from zero.
  double e = std::fmod((double(zeroOffset) + degrees) * kPi / 180.0, 2 * kPi);
  // fmod keeps the sign, so a negative angle is raised by a full turn first. An old zero of 170
  // plus 20 gives 190, which becomes -170; with factor 4 and r = -0.5 the value written is -680.
  if (e < 0) e += 2 * kPi;
  double c = e * 180.0 / kPi;
  if (e > kPi) c -= 360.0;
  const double r = c < 0 ? -0.5 : 0.5;

  const int model = deviceModel;
  // Device units per degree, the same ones checkCalibrationAngle reads back; a different choice
  // here would make the final comparison fail.
  double factor;
  if (model == 9 || model == 14)
    factor = reportsHundredths(model, firmwareMajor, firmwareMinor) ? 100 : 4;
  else if (model == 15 || model == 16 || model == 19 || (model >= 100 && model <= 102))
    factor = 4;
  else {
    message = tr("不支持零位修正!!!");
    return false;
  }
  if (!DebugON()) {
    message = tr("进入调试模式失败!!!");
    return false;
  }
  bool result = false;
  const int written = int(c * factor + r);
  if (EnterTextModel()) {
    const bool wrote = saveAngleToLidar(formatString("E %d\r\n", written));
    if (!wrote) message = tr("写入零位角度失败!!!");
    // Text mode is left and the save attempted even after a failed write, so the device is not
    // left waiting in text mode; the result still needs both steps.
    ExitTextModel();
    const bool saved = SaveAngleMemery();
    m_driver->sendCommand40(kCommandTimeoutMs);
    result = wrote && saved;
    if (result) {
      sleepMs(500);
      checkCalibrationAngle(serialDigitsText());
    }
  } else {
    message = tr("进入文本模式失败!!!");
    m_driver->sendCommand40(kCommandTimeoutMs);
  }
  if (!applyZeroOffset) angleOffset = 0;
  // After a success zeroOffset was just read back from the device. After a failure it still holds
  // the old zero, so the mismatch message replaces the earlier one unless old and new happen to
  // agree.
  const int actual = int(factor * double(zeroOffset) + r);
  if (actual == written) return result;
  message = tr("实际值[%1]同写入值[%2]不匹配(%3)!!!").arg(actual).arg(written).arg(factor);
  return false;
}

bool CKvLidar::checkHardware() {
  return scanning && m_driver && m_driver->isScanning();
}

// Steps the device's rate code to the one for sampleRate, then stores the size and rate belonging
// to the code reached. If the device does not answer, 2880 points and 20 thousand per second
// stand.
bool CKvLidar::checkSampleRate() {
  fixedSize = 2880;
  if (!m_driver) return false;
  sample_rate_code code;
  code.rate = 3;
  if (m_driver->getSamplingRate(code, kCommandTimeoutMs) != 0) {
    sampleRate = 20;
    return false;
  }
  const int model = deviceModel;
  const bool wideRange = model == 13 || model == 21;
  const int rate = sampleRate;
  int target;
  if (wideRange) {
    switch (rate) {
      case 10: target = 0; break;
      case 16: target = 1; break;
      case 18: target = 2; break;
      case 20: target = 3; break;
      // A rate outside the list keeps the device's present code, so no command is sent.
      default: target = code.rate; break;
    }
  } else if (model == 8) {
    target = rate == 6 ? 1 : 0;
    code.rate = 0;
    fixedSize = 720;
  } else {
    static const int kTargets[] = {0, 2, 2, 2, 1, 2};  // rates 4..9
    // Rate 8 picks index 4 and so code 1, rate 4 picks code 0; rates outside 4 to 9 get code 2.
    target = rate >= 4 && rate <= 9 ? kTargets[rate - 4] : 2;
    code.rate = 2;
    fixedSize = 1440;
  }
  // Relies on setSamplingRate writing the new code back into code; the bound of seven ends the
  // loop if the target never appears.
  for (int step = 0; step < 7 && code.rate != target; ++step) m_driver->setSamplingRate(code, kCommandTimeoutMs);

  // Final code -> points per revolution and rate (thousands of points per second).
  struct RateOfCode { int fixedSize; int rateK; };
  static const RateOfCode kWide[] = {{1440, 10}, {2400, 16}, {2600, 18}, {2800, 20}};
  static const RateOfCode kOthers[] = {{720, 4}, {1440, 8}, {1440, 9}, {1440, 10}};
  // The tables have four entries, so a higher code must not index them. A wide-range model at code
  // 1 gets 2400 points and 16 thousand per second; model 8 has its own pair for that code.
  if (code.rate <= 3) {
    RateOfCode chosen = wideRange ? kWide[code.rate] : kOthers[code.rate];
    if (!wideRange && model == 8 && code.rate == 1) chosen = {720, 6};
    fixedSize = chosen.fixedSize;
    sampleRate = chosen.rateK;
  } else {
    sampleRate = target;
  }
  return true;
}
