#pragma once
// CKvLidar: the one object through which the application configures a lidar, connects, starts
// and stops scanning, receives converted scans and sends device commands. It owns at most one
// driver, created by lidar type on the first connection and deleted by disconnecting().
//
// Threads: the start dialog and the disconnect action call it on the GUI thread, the
// acquisition and zero-angle tasks on a pool thread; the driver's scan thread calls back into it
// after a reconnection (device information, zero offset). The caller keeps set-up, scanning and
// disconnecting from overlapping; the GUI thread may still use the frequency, RV7 and network
// commands while the acquisition task fetches. Everything those threads share is atomic, and the
// serial-number text and the application callbacks sit behind a lock of their own.
//
// Configuration fields are public: the start dialog copies the chosen model, port and flags
// into them before initialize().

#include "driver_interface.h"
#include "sample_rate_store.h"
#include "scan_conversion.h"
#include "scan_records.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CKvLidar {
 public:
  using LaserInfoCallback = std::function<void(device_info &)>;
  using StateCallback = std::function<void(int)>;

  CKvLidar();
  virtual ~CKvLidar();
  CKvLidar(const CKvLidar &) = delete;
  CKvLidar &operator=(const CKvLidar &) = delete;

  // --- set-up and connection ---
  // What initialize() returns when it fails: the channel could not be connected; the device did
  // not tell who it is (the identity step); the device reports an internal error and asks to be
  // rebooted (the health step).
  static constexpr int kInitializeNoConnection = -2;
  static constexpr int kInitializeNoIdentity = -1;
  static constexpr int kInitializeDeviceFault = -3;
  // 0 connected and identified, or one of the failures above.
  int initialize();
  // Creates the driver for lidarType when there is none and connects it.
  bool checkCOMMs();
  // Health (not for the RV7), then identity. Only an internal error of the health step fails it.
  bool checkStatus();
  // False when the health could not be read or reports an internal error (status 2).
  bool getDeviceHealth();
  bool getDeviceInfo();
  void checkCalibrationAngle(const std::string &serialText);
  void onLaserInfoCallback(device_info info);
  void onZeroAngleOffsetCallback(float offsetDeg);
  // Each takes effect for the next driver the factory creates.
  void RegisterLIDARDriverLaserInfoCallback(LaserInfoCallback callback);
  void RegisterLIDARDriverAutoConnectCallback(StateCallback callback);
  void RegisterLIDARDriverPasringCallback(StateCallback callback);
  void disconnecting();
  std::string DescribeError();
  void setStartDebugON(bool on);
  bool getDebugON() const { return debugON; }
  // Where per-device sample rates are kept; not owned, must outlive this object. Without one
  // nothing is stored and every device reads as "not stored".
  void setSampleRateStore(SampleRateStore *store) { m_sampleRateStore = store; }
  // The device serial number as decimal digits (the settings key of its sample rate).
  std::string serialDigitsText() const;

  // --- scanning ---
  bool turnOn();
  bool checkLidarAbnormal();
  bool CalculateSampleRate(size_t nodeCount);
  // Fetches one batch (up to 2000 ms) and converts it into 'scan'. 'flag' is always set.
  bool doProcessSimple(LaserScan &scan, bool &flag);
  bool turnOff();
  // True while the driver reconnects: from its report that a reconnection started (state 1)
  // until it reports success (0) or gives up (-1), through its attempts and its last one (8).
  // Cleared by turnOn, turnOff and disconnecting. A failed fetch meanwhile is the outage, not
  // the end of scanning.
  bool isReconnecting() const { return m_reconnecting; }
  // True while a failed fetch is an outage the driver is still working through: scanning runs
  // with auto-reconnect on and the driver's scan thread goes on, counting its time-outs or
  // reconnecting. Once the driver gave up (state -1) its thread still reads what the device
  // sends for a while and then ends, which wakes a waiting fetch: only then is the recovery
  // over. A caller that waits on meanwhile gets the scans back without starting again.
  bool isRecovering() const;
  uint8_t parsePackageNode(const node_info &node, LaserDebug &debug);
  bool isRangeIgnore(float angleRad) const;
  bool isRangeValid(float rangeM) const;
  void handleSingleChannelDevice();

  // --- device commands ---
  bool getCurrentScanFrequency(scan_frequency &frequency);
  // Steps the device towards scanFrequency and leaves the frequency it then reads there. False
  // when the device did not answer a read or a step: scanFrequency then stays the target, which
  // is no frequency of the device.
  bool checkScanFrequency();
  bool DebugON();
  bool EnterTextModel();
  bool saveAngleToLidar(const std::string &text);
  bool ExitTextModel();
  bool SaveAngleMemery();
  bool saveZeroAngle(double degrees, QString &message);
  bool setRV7Mode(uint8_t moduleAddress, uint8_t mode);
  bool setRV7ModeEx(uint8_t modeBits);
  bool getRV7ModeEx(uint8_t &modeBits);
  void setRV7Bias(double biasDeg);
  void getRV7Bias(double &biasDeg);
  bool saveCurrenBiasCmd(double biasDeg);
  void setRV7AngleParms(double d0, double d1, double tiltDeg);
  bool getRV7AngleParms(double &d0, double &d1, double &tiltDeg);
  int getPLXInfo(plx_info &info);
  int setPLXInfo(plx_info &info);
  int resetLidarConfig();
  float getAngleOffset() const { return angleOffset; }
  bool isAngleOffetCorrected() const { return offsetCorrected; }
  bool checkHardware();
  bool checkSampleRate();

  // --- configuration and state ---
  float maxRange = 64.0f;  // m; longer ranges become 0
  float minRange = 0.01f;  // m; shorter ranges become 0
  float maxAngle = 360.0f; // deg, upper limit of the kept angles
  float minAngle = 0.0f;   // deg, lower limit of the kept angles
  float maxIntensity = 255.0f;
  std::atomic<int32_t> sampleRate{5};      // configured, thousands of points per second
  std::atomic<float> scanFrequency{10.0f}; // Hz: the target, then the device's value
  bool fixedResolution = false;
  bool reversion = false;
  bool inverted = false;
  bool autoReconnect = true;
  int32_t baudrate = 230400;  // baud rate or network port
  int32_t abnormalCheckCount = 2;
  std::string port;
  std::string host;
  std::vector<float> ignoreArray;  // degree pairs whose angles get range 0
  float timeOffset = 0.0f;         // s added to every scan stamp
  bool singleChannel = false;
  int32_t lidarType = 0;
  int32_t modelCode = 15;
  bool intensity = false;
  LidarModel lidarModel;
  int32_t isNetwork = 0;
  bool applyZeroOffset = true;
  bool singlePoint = false;
  std::atomic<bool> scanning{false};
  std::atomic<int32_t> fixedSize{720};
  std::atomic<float> angleOffset{0.0f};  // deg
  std::atomic<float> zeroOffset{0.0f};   // deg, as last read
  std::atomic<bool> offsetCorrected{false};
  float frequencyOffset = 0.4f;  // Hz between the reported and the real frequency
  std::atomic<int32_t> deviceModel{15};
  std::atomic<uint8_t> firmwareMajor{0};
  std::atomic<uint8_t> firmwareMinor{0};
  std::atomic<uint64_t> m_pointTime{200000};  // ns between samples
  uint64_t lastScanEnd = 0;                   // ns
  double lastFrequency = 0;
  std::atomic<float> angularSpan{0.0f};  // deg covered by one revolution
  std::atomic<bool> debugON{false};

 private:
  kvlidar::DriverInterface *createDriver();
  // A PLX lidar is told the host address its scan data go to before it connects.
  void handOverHostAddress();
  void handOverCallbacks(kvlidar::DriverInterface &driver);
  // Prints the identity and rebuilds the serial digits from the record.
  std::string printIdentity(const device_info &info, const char *header, bool withConnection);
  void setSerialDigits(const std::string &digits);
  // ns between samples for a rate in thousands of points per second; 'fallback' for a rate
  // that cannot be one.
  static uint64_t pointTimeForRate(double rateK, uint64_t fallback);
  void applyPointTime(uint64_t pointTimeNs);
  void settleFixedSize();
  ScanConversionSettings &conversionSettings();
  void callLaserInfoCallback(device_info info);
  // One text-mode exchange with the driver, repeated once when it fails and 'retry' is set; the
  // answer is printed. -2 without a driver.
  int textExchange(const std::function<int(std::string &, size_t &)> &exchange, bool retry,
                   std::string &answer);

  std::unique_ptr<kvlidar::DriverInterface> m_driver;
  std::vector<node_info> m_nodes;  // fetch target, kMaxNodesPerBatch entries
  SampleRateWindow m_rateWindow;
  std::map<int, int> rateHistogram;
  ScanConversionSettings m_conversion;  // reused from batch to batch
  SampleRateStore *m_sampleRateStore = nullptr;
  // The reconnection's state as the driver reported it, on its scan thread.
  void noteReconnectionState(int32_t state);
  void clearReconnectionState();
  std::atomic<bool> m_reconnecting{false};
  // The last health step found an internal error.
  bool m_internalError = false;

  // The driver's reconnection and stream states reach the application except from a turnOff
  // (or disconnecting) until the next initialize or turnOn: a stop joins the scan thread, whose
  // last read may end under it, and what that read or a reconnection under way reports then is
  // no news to whoever stopped it. A state being relayed when the stop comes is let finish, so
  // nothing is relayed once turnOff has begun; the application's callbacks must therefore not
  // wait for the thread that stops the lidar.
  void relayState(const StateCallback &callback, int state, bool reconnection);
  void openStateRelay();
  void closeStateRelay();
  std::mutex m_relayLock;
  bool m_relayOpen = true;  // under m_relayLock

  // Guards serialDigits and the application callbacks: the scan thread rebuilds the digits and
  // calls the callback after a reconnection while the GUI or pool thread reads or registers.
  mutable std::mutex m_sharedLock;
  std::string serialDigits;
  LaserInfoCallback m_laserInfoCallback;
  StateCallback m_autoConnectCallback;
  StateCallback m_parsingCallback;
};
