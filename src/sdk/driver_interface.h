#pragma once
// The contract between the front class (CKvLidar) and every lidar driver. A driver owns one byte
// channel, one scan thread, the published node batch with its auto-reset data event, and three
// locks. The front class sets the public configuration flags after creating the driver and after
// connect; everything else goes through the virtual operations.
//
// Result codes: 0 success, -1 time-out, -2 failure or not connected (booleans where stated).
// Time-outs are milliseconds; kWaitForever (268435455) waits without limit.
//
// Threads: the scan thread publishes batches; the calling thread (the acquisition task, or the
// GUI thread for frequency steps, modes and network parameters) starts, fetches and stops. The
// data lock guards the published batch and readyCount and serialises command exchanges on the
// channel; the connection lock serialises connect and disconnect; the error lock guards
// driverError. Callbacks run on the scan thread or on the calling thread.

#include "parsing_reporter.h"
#include "scan_records.h"
#include "thread_helpers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvlidar {

class SerialReconnectionSteps;
class ScanLoop;

// Stream states passed to the parsing callback (at most one per 100 ms).
enum ParsingState : int32_t {
  ParsingBadHeader = 3,     // no valid packet header, or a wrong packet type
  ParsingBadChecksum = 6,   // packet checksum mismatch
  ParsingLaserFailure = 8,  // fewer than two nonzero samples in a revolution
  ParsingPortOffline = 9,   // the channel failed (closed, hang-up)
  ParsingNoData = 10,       // nothing arrived within the wait
};

// Reconnection states passed to the auto-connect callback.
enum AutoConnectState : int32_t {
  // No further attempt. After the last attempt the scan thread still reads the device's stream
  // for as long as it would wait for it after a restart, then it ends; should the device stream
  // again meanwhile, AutoConnectDone follows.
  AutoConnectGaveUp = -1,
  // Scans flow again: a good batch after the reconnection's restart, not the start's answer.
  AutoConnectDone = 0,
  AutoConnectStarted = 1,
  AutoConnectAttemptFailed = 2,
  // The device was reached for the last time this reconnection allows; it gives up after it.
  AutoConnectLastAttempt = 8,
};

// Driver error codes (driverErrorText gives their fixed texts). 0..13 are the port error codes;
// 12..17 are also set by the scan threads.
enum DriverErrorCode : int32_t {
  DriverNoError = 0,
  DriverDeviceNotFound = 1,
  DriverPermission = 2,
  DriverAlreadyOpen = 3,
  DriverParity = 4,
  DriverFraming = 5,
  DriverBreakCondition = 6,
  DriverWriteError = 7,
  DriverReadError = 8,
  DriverDeviceRemoved = 9,
  DriverUnsupported = 10,
  DriverUnknown = 11,
  DriverTimeout = 12,
  DriverNotOpen = 13,
  DriverDeviceBlock = 14,
  DriverDeviceFailed = 15,
  DriverDeviceTremble = 16,
  DriverLaserFailure = 17,
};

// Fixed text of a driver error code; "Unknown error" for a code outside 0..17. Static storage.
const char *driverErrorText(int32_t code);

// Model name of a device model code; "unkown" (sic, callers test for it) for codes not in the
// table.
std::string lidarModelName(int32_t code);

using AutoConnectCallback = std::function<void(int32_t state)>;
using ZeroAngleOffsetCallback = std::function<void(float offsetDeg)>;
using LaserInfoCallback = std::function<void(device_info info)>;

class DriverInterface {
 public:
  DriverInterface();
  virtual ~DriverInterface();
  DriverInterface(const DriverInterface &) = delete;
  DriverInterface &operator=(const DriverInterface &) = delete;

  // 1..4: each keeps a copy, replacing the previous one. The front class sets them right after
  // creating the driver, before any thread of the driver runs, so they take no lock.
  virtual void setAutoConnectCallback(AutoConnectCallback callback);
  virtual void setZeroAngleOffsetCallback(ZeroAngleOffsetCallback callback);
  virtual void setLaserInfoCallback(LaserInfoCallback callback);
  virtual void setParsingCallback(ParsingCallback callback);

  // 5: port name or device address, baud rate or network port -> 0 or -2 (driverError set).
  virtual int connect(const char *portOrAddress, uint32_t baudOrPortNumber) = 0;
  // 6: the channel's fixed error text; "" when there is no channel. Outlives the call.
  virtual const char *DescribeError(bool isTcp) = 0;
  // 7: clears autoReconnect; when connected stops scanning and closes the channel.
  virtual void disconnect() = 0;
  // 8
  virtual std::string getSDKVersion() = 0;
  // 9, 10: the base answers with the scanning flag, and with the connected flag while the
  // channel still works (channelWorks).
  virtual bool isScanning();
  virtual bool isConnected();
  // 11, 12
  virtual bool setIntensityEnabled(bool enabled) = 0;
  virtual bool setAutoReconnect(bool enabled);
  // 13: network lidars fill the cached configuration; the base returns a copy.
  virtual net_config cachedScanConfig();

  // 14, 15: device requests.
  virtual int getHealth(health_status &health, uint32_t timeoutMs) = 0;
  virtual int getDeviceInfo(device_info &info, uint32_t timeoutMs) = 0;
  // 16: sends the start command, checks the answer, starts the scan thread, starts the motor.
  virtual int startScan(bool force, uint32_t timeoutMs) = 0;
  // 17: stops the scan thread, sends the stop command, stops the motor.
  virtual int stop() = 0;
  // 18: waits for the next published batch and copies up to 'count' nodes of it. 0 with count =
  // nodes copied; -1 time-out (count 0); -2 wait failure (count 0), or woken with nothing
  // published (count untouched).
  virtual int fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) = 0;

  // 19..23: scan frequency in hundredths of a hertz; the steps answer with the new frequency.
  virtual int getScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) = 0;
  virtual int raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) = 0;      // +1 Hz
  virtual int lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) = 0;      // -1 Hz
  virtual int raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) = 0;  // +0.1 Hz
  virtual int lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) = 0;  // -0.1 Hz
  // 24, 25: setSamplingRate steps the device to its next rate code; the answer holds it.
  virtual int getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) = 0;
  virtual int setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) = 0;
  // 26
  virtual int getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) = 0;

  // 27, 28: under the error lock.
  virtual void setDriverError(int32_t code);
  virtual int32_t getDriverError();

  // 29..39: text commands. 'answer' receives the device's text answer and 'count' its length;
  // 'expectedLength' is how many bytes to wait for.
  virtual int requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;
  virtual int requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;
  virtual int requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;
  virtual int requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;
  // Switches the device's debug output on; the answer should contain "ON".
  virtual int debugOn(std::string &answer, size_t &count, size_t expectedLength,
                      uint32_t timeoutMs) = 0;
  // Ends the device's text mode and debug output.
  virtual int sendCommand40(uint32_t timeoutMs) = 0;
  virtual int enterTextMode(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;
  // Sends the text "G\r\n".
  virtual int exitTextMode(std::string &answer, size_t &count, size_t expectedLength,
                           uint32_t timeoutMs) = 0;
  // Flushes, writes the raw text, waits for expectedLength bytes and reads what arrived.
  virtual int sendText(const std::string &text, std::string &answer, size_t &count,
                       size_t expectedLength, uint32_t timeoutMs) = 0;
  // Makes the device store its settings.
  virtual int saveToMemory(std::string &answer, size_t &count, size_t expectedLength,
                           uint32_t timeoutMs) = 0;
  virtual int sendCommandDA(std::string &answer, size_t &count, size_t expectedLength,
                            uint32_t timeoutMs) = 0;

  // Configuration the front class sets (after creation, and after connect for singleChannel and
  // lidarType). Read by the scan thread, hence atomic where the front class may change them
  // while it runs.
  bool singleChannel = false;  // the device only sends; no replies to commands
  int32_t lidarType = 0;
  std::atomic<uint32_t> pointTimeNs{200000};  // time between two samples
  std::atomic<bool> debugOutput{false};       // raw-data dumps to the debug loggers
  bool dtrPolarity = true;                    // DTR level that switches the motor on
  bool noSecondLevel = false;
  bool applyZeroOffset = true;
  int32_t protocolVersion = 0;

 protected:
  // Shared hand-over for drivers that publish through the base state: the scan thread calls
  // publishNodes, fetchScanNodes implementations may call fetchPublishedNodes.
  // publishNodes copies at most kMaxNodesPerBatch nodes under the data lock, sets readyCount and
  // signals the data event; an unfetched batch is overwritten by the next one.
  void publishNodes(const node_info *nodes, size_t count);
  int fetchPublishedNodes(node_info *nodes, size_t &count, uint32_t timeoutMs);
  // Clears a stale publication (and a pending event) before a new scan starts, so that the
  // first fetch after a restart waits for a fresh batch.
  void clearPublishedNodes();
  // The shortest time between two rate-limited stream states (100 ms for the default one).
  explicit DriverInterface(int64_t parsingIntervalMs);

  // Whether the channel can still carry bytes; asked under the connection lock. A device that
  // hung up while no scan thread ran (a frequency step, a device command, the time after the
  // acquisition ended) leaves the channel open but dead, with nobody to notice: the front class
  // connects again when this is false, and connect reopens it. The base knows no channel.
  virtual bool channelWorks() { return true; }

  // Call the callback when one is registered, on the calling thread. Only a reconnection that
  // may go on reports (the scan thread wanted, auto-reconnect on): one that a stop called off
  // meanwhile, in whatever step of a series, says nothing more.
  void reportAutoConnect(int32_t state);
  void reportLaserInfo(const device_info &info);
  void reportZeroAngleOffset(float offsetDeg);

  // Closes and reopens the channel of a serial driver's reconnection.
  friend class SerialReconnectionSteps;
  // Wakes a waiting fetch when the scan thread ends for good.
  friend class ScanLoop;

  std::atomic<bool> scanning{false};  // the scan thread runs
  std::atomic<bool> connected{false}; // the channel is open
  AutoResetEvent dataEvent;           // set after each published batch
  MutexLocker dataLock;               // published batch, readyCount, command exchanges
  Thread scanThread;
  MutexLocker connectionLock;         // connect, disconnect, replacing the channel
  MutexLocker errorLock;              // driverError
  std::string port;                   // port name or address last given to connect
  uint32_t baudOrPort = 8000;         // baud rate or network port last given to connect
  bool intensityEnabled = false;
  std::vector<node_info> publishedNodes;  // kMaxNodesPerBatch entries
  size_t readyCount = 0;                  // nodes in the published batch; 0 after a fetch
  std::atomic<bool> autoReconnect{true};
  AutoConnectCallback autoConnectCallback;
  ZeroAngleOffsetCallback zeroAngleOffsetCallback;
  LaserInfoCallback laserInfoCallback;
  ParsingCallback parsingCallback;
  // Stream states go through it to the parsing callback; the scan thread reports, the calling
  // thread may restart its clock.
  ParsingReporter parsingReporter;
  net_config cachedConfig;
  int32_t driverError = 0;
};

}  // namespace kvlidar
