#pragma once
// What the drivers of the generic serial protocol share: the channel (a serial port, or a TCP
// connection for models that say so), connecting and disconnecting, every request and text
// command with its reply rules, the unasked replies of single-channel devices, stop and the
// motor line, the sample timing, the scan thread that gathers revolutions and hands them over,
// and the reconnection. A series adds how it starts and how it reads its packets.
//
// Threads. Requests and text commands run on the caller's thread; each stops the scan thread
// first and then holds the data lock for its whole exchange, so it never shares the channel
// with the scan thread or another command (scanning stays off until the next startScan). The
// scan thread is the only reader of the channel while scanning; it takes the data lock only to
// publish a revolution and for the commands of a reconnection. The channel lock guards
// creating, opening, closing and deleting the channel; when both are needed it is taken first.
// Only the scan thread (in a reconnection) and the destructor delete the channel.

#include "driver_interface.h"
#include "generic_serial_protocol.h"
#include "reconnection.h"
#include "revolution_assembler.h"
#include "scan_loop.h"
#include "serial_scan_reader.h"

#include <atomic>
#include <memory>
#include <string>

class ChannelDevice;

namespace kvlidar {

// Auto-connect states the serial drivers add to the common ones.
enum SerialAutoConnectState : int32_t {
  AutoConnectZeroOffsetNotRead = 3,
  AutoConnectZeroOffsetUnstable = 4,
  AutoConnectDeviceInfoNotRead = 5,
};

class GenericSerialDriverBase : public DriverInterface {
 public:
  ~GenericSerialDriverBase() override;

  // Opens the channel (created on first use, reused afterwards) and leaves the motor line low.
  int connect(const char *portOrAddress, uint32_t baudOrPortNumber) override;
  const char *DescribeError(bool isTcp) override;
  void disconnect() override;
  std::string getSDKVersion() override;
  bool setIntensityEnabled(bool enabled) override;

  int getHealth(health_status &health, uint32_t timeoutMs) override;
  int getDeviceInfo(device_info &info, uint32_t timeoutMs) override;
  // Ends the scan thread (also a reconnection in progress; auto-reconnect stays as it was, for
  // the next start), sends the stop commands and switches the motor off.
  int stop() override;
  int fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) override;

  int getScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  int getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  // The device steps to its next rate and answers with the new code.
  int setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  int getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) override;

  // Text mode. A failed wait for the answer gives 1 for the four requests and debugOn, the
  // wait's own result for the others.
  int requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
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

  // --- Protocol operations ---
  // One command frame; -2 when not connected, else 0 (a failed write shows as a missing reply).
  int sendCommand(uint8_t code, const uint8_t *payload = nullptr, size_t length = 0);
  // Finds and reads one reply header (7 bytes), leaving the reply's data in the channel.
  int waitReplyHeader(uint8_t *header, uint32_t timeoutMs);
  // Under the data lock: 0x00, then 0x65, 5 ms after each.
  int sendStopScan();
  // The reset command (0x80); nothing in the program sends it.
  int resetDevice();
  // The motor line, by the DTR polarity; each holds the data lock for 500 ms while the motor
  // spins up or down.
  int startMotor();
  int stopMotor();
  // Byte time, point time and sample rate for the next start.
  void updateSampleTiming();
  // Reads a single-channel device's stream until its device information was caught, scan
  // packets begin (-1), or the time-out passes (-2, input dropped).
  int waitInStreamReplies(uint32_t timeoutMs);

  // --- State, as the driver sees it ---
  uint32_t sampleSize() const { return m_sampleSize; }
  int32_t modelCode() const { return m_modelCode; }
  int32_t samplingRateCode() const { return m_samplingRateCode; }
  uint32_t sampleRateHz() const { return m_sampleRateHz; }
  // The level last put on the motor line was "on".
  bool motorRunning() const { return m_motorOn; }
  bool reconnecting() const { return m_reconnection.reconnecting(); }

 protected:
  // channelKind 1: TCP; anything else: serial port.
  explicit GenericSerialDriverBase(uint8_t channelKind);

  // --- What a series adds ---
  virtual kvserial::SerialScanReader &scanReader() = 0;
  // Called on the scan thread before it reads anything.
  virtual void prepareScanReader() = 0;
  // Whether connect sends the stop commands once the channel is open.
  virtual bool stopsDeviceOnConnect() const = 0;
  // Bytes per sample for an intensity flag and lidar type.
  virtual uint32_t sampleSizeFor(bool intensity, int32_t lidarType) const = 0;
  // The start command of a reconnection, and whether the device answers it.
  virtual uint8_t restartCommand() const = 0;
  virtual bool answersStart() const { return !singleChannel; }
  // Bytes read per wait while collecting a single-channel device's unasked replies.
  virtual size_t inStreamChunk() const = 0;
  // Whether a byte the in-stream parser takes now means the device started over.
  virtual bool repliesAlreadyCaught() const { return m_inStream.infoCaught(); }
  // After a revolution was handed over.
  virtual void revolutionPublished(size_t /*count*/) {}
  // After every batch of the scan loop.
  virtual void batchDone() {}

  // Ends the scan thread for good (scanning and auto-reconnect off). A series' destructor calls
  // it first: the thread uses the series' reader, which dies before this base.
  void endScanThread();

  // --- Helpers for a series' start ---
  // Reads and drops everything the channel holds, then waits 20 ms.
  void flushInput();
  // Starts the scan thread; 0, or -2 (scanning cleared) when it cannot start.
  virtual int createScanThread();
  void stopScanThread();
  // The reply to a start command: type 0x81 with more than 4 data bytes (the data stays).
  int waitStartReply(uint32_t timeoutMs);
  // Restart during a reconnection: the series' start command and its reply, motor on.
  int sendStartScan(uint32_t timeoutMs);
  // The end of a start: under the data lock the start command (and its 0x81 reply when
  // 'awaitReply'), then the scan thread; then the motor, on when the thread runs and off when
  // it could not start, as nothing would read the device.
  int startThreadAndMotor(uint8_t command, bool awaitReply, uint32_t timeoutMs);
  ChannelDevice *channel() const { return m_channel.get(); }
  bool channelWorks() override;
  // What the series' packet reader reports to.
  kvserial::ReaderHost &readerHost();
  static void sleepMs(int64_t ms);

  std::atomic<uint32_t> m_byteTimeNs{0};
  InStreamReplyParser m_inStream;

 private:
  class Host;
  class LoopSteps;
  class Steps;
  struct Exchange {
    uint8_t code;
    uint8_t type;
    uint32_t minLength;  // shortest accepted data length
    bool exactLength;    // the length must be minLength exactly
  };
  struct TextCommand {
    uint8_t code;
    int sends;          // how often the code goes out
    int64_t delayMs;    // after the flush, before sending
    int64_t pauseMs;    // after sending, before waiting for the answer
    bool failureIsOne;  // a failed wait gives 1 rather than the wait's result
  };

  // One request and its answer. An answer of another request's type before it is dropped (a
  // late answer to an earlier request); one of a type no request has fails the request.
  int request(const Exchange &exchange, uint8_t *record, size_t recordSize, uint32_t timeoutMs,
              bool stopThread);
  static bool isRequestAnswerType(uint8_t type);
  // Reads and drops an answer's data (at most the longest a request waits for).
  bool dropReplyData(uint32_t length, uint32_t timeoutMs);
  int frequencyRequest(uint8_t code, scan_frequency &frequency, uint32_t timeoutMs);
  int textCommand(const TextCommand &command, const std::string *rawText, std::string &answer,
                  size_t &count, size_t expectedLength, uint32_t timeoutMs);
  void collectAnswer(std::string &answer, size_t &count);
  int sendData(const uint8_t *bytes, size_t count);
  int setMotor(bool on);
  int readExact(uint8_t *buffer, size_t n);
  void dropWaiting();
  int readDeviceInfo(device_info &info);
  int readZeroOffset(zero_offset_record &offset);
  static int scanThreadTrampoline(void *self);
  int cacheScanData();
  // One batch of the scan stream (up to a scan-start node, or 'count' nodes): 0, -1 or -2.
  int readScanBatch(node_info *nodes, size_t &count, uint32_t timeoutMs);

  const uint8_t m_channelKind;
  std::unique_ptr<ChannelDevice> m_channel;
  std::atomic<uint32_t> m_sampleSize{2};
  std::atomic<int32_t> m_samplingRateCode{-1};
  std::atomic<int32_t> m_modelCode{-1};
  std::atomic<uint32_t> m_sampleRateHz{5000};
  std::atomic<bool> m_motorOn{false};

  std::unique_ptr<Host> m_host;
  Reconnection m_reconnection;
  ScanLoop m_scanLoop;
  RevolutionAssembler m_assembler;
  std::vector<node_info> m_startBatch;  // the dropped first batch of a scan thread
};

}  // namespace kvlidar
