#pragma once
// What the two network lidar drivers (PLX and WQ) share: the TCP command connection with its
// text configuration exchange, the UDP data socket, the scan-frequency and sample-rate
// operations, starting and stopping, the revolution hand-over, the scan loop's recovery and the
// reconnection. Each series adds its connect, its frame format and its start and stop commands.
//
// Threads and locks:
//   - the connection lock guards the command socket; every open, exchange and close holds it
//     for its own duration, so the GUI thread (frequency steps, network parameters), the
//     acquisition task (connect, start, stop) and the scan thread (reconnection) take turns;
//     a sequence of them is not atomic as a whole;
//   - the data-socket lock guards the data socket; the scan thread is its only reader;
//   - the data lock of the base guards the hand-over;
//   - the configuration lock guards the cached configuration, the lidar address and the
//     reconnection port, which connect writes (also on the scan thread) while the front class
//     reads them.
// No two of these locks are ever held at once.
//
// The owner disconnects a driver before it deletes it (as the front class does), so that the
// scan thread has ended before destruction begins; the destructor disconnects as well, as a
// last resort.

#include "driver_interface.h"
#include "reconnection.h"
#include "revolution_assembler.h"
#include "scan_loop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvlidar {

class CActiveSocket;
class CPassiveSocket;

class NetworkLidarDriver : public DriverInterface {
 public:
  ~NetworkLidarDriver() override;

  // true: the command socket's error text; false: the data socket's.
  const char *DescribeError(bool isTcp) override;
  void disconnect() override;
  std::string getSDKVersion() override;
  bool setIntensityEnabled(bool enabled) override;
  net_config cachedScanConfig() override;

  // No exchange with the device: the scan thread stops and the health is good.
  int getHealth(health_status &health, uint32_t timeoutMs) override;
  // Starts the measurement (a second try when the first fails) and the scan thread.
  int startScan(bool force, uint32_t timeoutMs) override;
  // Ends a running reconnection, stops the scan thread and, once the lidar has been reached,
  // the measurement.
  int stop() override;
  int fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) override;

  // From the motor speed (key motor_rpm); each step writes the speed changed by 60 (1 Hz) or
  // 6 (0.1 Hz) rpm and answers with the frequency of the speed the device took.
  int getScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  // The network lidars have one sampling rate: code 3.
  int getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  // Not offered by the network lidars: -2, no exchange, out-parameters untouched.
  int setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  int getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) override;
  int requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  // No text mode either; these answer 0 without an exchange.
  int debugOn(std::string &answer, size_t &count, size_t expectedLength,
              uint32_t timeoutMs) override;
  int sendCommand40(uint32_t timeoutMs) override;
  int enterTextMode(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int exitTextMode(std::string &answer, size_t &count, size_t expectedLength,
                   uint32_t timeoutMs) override;
  int sendText(const std::string &text, std::string &answer, size_t &count,
               size_t expectedLength, uint32_t timeoutMs) override;
  int saveToMemory(std::string &answer, size_t &count, size_t expectedLength,
                   uint32_t timeoutMs) override;
  int sendCommandDA(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;

  // --- the text configuration protocol ------------------------------------------------------
  // Makes sure the command connection to 'address' is open (reusing an open one, opening anew
  // one the lidar has closed).
  bool configPortConnect(const std::string &address, uint32_t port);
  void closeCommandPort();
  // One line exchange on the open command connection: a read without 'value', a write with it.
  // True with the answered value (trimmed) when the device answered under the key's name within
  // 500 ms; an unanswered write fails like an unanswered read.
  bool exchangeConfigValue(const std::string &key, const std::string *value, std::string &answer);
  // Reads the whole configuration into 'config' and, when every required key was answered,
  // into the cached one. A non-empty 'address' becomes the lidar address first.
  bool getScanCfg(net_config &config, const std::string &address);
  // Writes the fields of 'pending' that differ from the cached configuration.
  void setScanCfg(const net_config &pending);
  // Keeps a configuration for connect to write; only while not connected.
  void setPendingScanCfg(const net_config &config);

  virtual bool startMeasure() = 0;
  virtual bool stopMeasure() = 0;

  // Datagrams the data socket threw away since the driver was created: halves without their
  // partner, datagrams of a size no frame has, frames that announce more points than they hold.
  uint64_t droppedDatagrams() const { return m_droppedDatagrams; }

 protected:
  // 'defaultAddress' is the lidar address after construction; 'configPort' the port of the
  // command connection.
  NetworkLidarDriver(const char *defaultAddress, uint16_t configPort, bool announceConnect);

  std::string lidarAddress() const;
  void setLidarAddress(const std::string &address);
  uint32_t reconnectPort() const;
  void setReconnectPort(uint32_t port);
  // Replaces the cached configuration, or changes it in place, under the configuration lock.
  void updateCachedConfig(const std::function<void(net_config &)> &change);
  bool pendingConfig(net_config &pending) const;

  // Opens the UDP data socket on bindAddress (every address when empty) and port, accepting
  // datagrams only from the lidar the command connection reached.
  bool dataPortConnect(const std::string &bindAddress, uint32_t port);
  void closeDataPort();
  // Receives one datagram on the data socket: its size, or -1 when none came within the receive
  // time-out (or the socket failed), -2 without a data socket.
  int32_t receiveDatagram(uint8_t *buffer, size_t size);

  // One exchange on the command connection: drains what an earlier answer left, sends 'request'
  // and collects the answer until 'complete' says it is whole, 'maxBytes' arrived or
  // 'timeoutMs' passed. False when there is no open command socket or sending failed.
  bool commandExchange(const std::string &request, std::vector<uint8_t> &reply, size_t maxBytes,
                       uint32_t timeoutMs, const std::function<bool(const std::vector<uint8_t> &)> &complete);
  bool haveCommandSocket() const;

  void stopScanThread();
  // The series' scan routine, on the scan thread.
  virtual int cacheScanData() = 0;
  // Runs the shared scan loop with the series' batch shape.
  int runScanLoop(const ScanLoopOptions &options);
  // Sleeps up to ms in short slices; false as soon as scanning is cleared.
  bool sleepWhileScanning(int64_t ms);

  void countDroppedDatagrams(uint64_t n) { m_droppedDatagrams += n; }

  // The series' side of the scan loop: one batch (0, -1 time-out, -2 failure), and what a
  // tolerated time-out and a finished reconnection do to the revolution being gathered.
  virtual int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) = 0;
  virtual void onToleratedTimeout() {}
  virtual void onReconnected() {}

  std::unique_ptr<CActiveSocket> m_commandSocket;
  std::unique_ptr<CPassiveSocket> m_dataSocket;
  MutexLocker m_dataSocketLock;
  const uint16_t m_configPort;
  std::atomic<bool> m_intensity{false};
  RevolutionAssembler m_revolution;  // scan thread only
  Reconnection m_reconnection;

 private:
  class LoopSteps;
  static int scanThreadTrampoline(void *self);
  // The reconnection's steps: close both sockets, connect again, start the measurement.
  bool closeChannels();
  bool startMeasureWithRetries();
  int frequencyStep(int32_t deltaRpm, scan_frequency &frequency);
  bool readMotorRpm(int32_t &rpm);

  // Why the last open failed (a failed open closes its socket, which clears the socket's own
  // error); null once an open succeeds. Under the connection lock and the data-socket lock.
  const char *m_commandError = nullptr;
  const char *m_dataError = nullptr;
  mutable std::mutex m_configLock;
  std::string m_peerAddress;  // the lidar's address as the command connection resolved it
  net_config m_pendingConfig;
  bool m_pendingConfigSet = false;
  std::atomic<bool> m_reachedLidar{false};  // a command connection has been opened once
  const bool m_announceConnect;
  bool m_announcePending = false;  // scan thread only
  std::atomic<uint64_t> m_droppedDatagrams{0};
};

}  // namespace kvlidar
