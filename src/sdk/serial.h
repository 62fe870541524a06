#pragma once
// The serial port channel: a tty device driven through POSIX termios in raw mode. Reads and
// writes run under their own locks so that the scan thread can read while another thread sends a
// command; waits, open and close take no lock (the drivers serialise those with their own locks).

#include "channel_device.h"

#include <cstdint>
#include <memory>
#include <string>

namespace serial {

// Time-outs in milliseconds, in this order. Only the read constant, the read multiplier and the
// write constant are applied to the port; the inter-byte and write-multiplier values are kept but
// the port derives both from its character time.
struct PortTimeouts {
  uint32_t inter_byte_timeout = 0;
  uint32_t read_timeout_constant = 2000;
  uint32_t read_timeout_multiplier = 0;
  uint32_t write_timeout_constant = 2000;
  uint32_t write_timeout_multiplier = 0;
};

// No inter-byte limit in a PortTimeouts record.
constexpr uint32_t kNoInterByteTimeout = 0xFFFFFFFF;

enum bytesize_t { fivebits = 5, sixbits = 6, sevenbits = 7, eightbits = 8 };
enum parity_t { parity_none = 0, parity_odd = 1, parity_even = 2, parity_mark = 3, parity_space = 4 };
enum stopbits_t { stopbits_one = 1, stopbits_two = 2, stopbits_one_point_five = 3 };
enum flowcontrol_t { flowcontrol_none = 0, flowcontrol_software = 1, flowcontrol_hardware = 2 };

// Port error codes; they are also the driver error codes 0 to 13.
enum PortError {
  NoError = 0,
  DeviceNotFoundError = 1,
  PermissionError = 2,
  OpenError = 3,
  ParityError = 4,
  FramingError = 5,
  BreakConditionError = 6,
  WriteError = 7,
  ReadError = 8,
  ResourceError = 9,
  UnsupportedOperationError = 10,
  UnknownError = 11,
  TimeoutError = 12,
  NotOpenError = 13,
};

class Serial : public ChannelDevice {
 public:
  // A name beginning with "/" is a path used as it stands; any other name is taken under /dev
  // (ttyUSB0 opens /dev/ttyUSB0). A non-empty name opens the port at once.
  explicit Serial(const std::string &port = std::string(), uint32_t baudrate = 9600,
                  PortTimeouts timeouts = PortTimeouts(), bytesize_t bytesize = eightbits,
                  parity_t parity = parity_none, stopbits_t stopbits = stopbits_one,
                  flowcontrol_t flowcontrol = flowcontrol_none);
  ~Serial() override;
  Serial(const Serial &) = delete;
  Serial &operator=(const Serial &) = delete;

  // open() on a port whose device has hung up closes it and opens the path again, where a
  // re-plugged device appears; isOpen() is false from the hang-up on.
  bool open() override;
  bool isOpen() override;
  void close() override;
  size_t available() override;
  void flush() override;
  // The time-out bounds each single wait for new bytes, not the whole call: a trickle of bytes
  // keeps the call waiting. -2 when the port is closed, closes meanwhile or hangs up.
  int waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) override;
  std::string readString(size_t n) override;
  size_t writeData(const uint8_t *data, size_t n) override;
  size_t readData(uint8_t *buffer, size_t n) override;
  // False on a closed port and where the device has no modem lines (a pseudo-terminal).
  bool setDTR(bool level) override;
  uint32_t getByteTime() override;
  // Text of the port's last error; the flag is ignored.
  const char *DescribeError(bool isTcp = false) override;

  // Port error code of a system error number (errno); -1 takes the calling thread's errno, which
  // a failed open() leaves set to the reason of the failure.
  static int errorCode(int systemError = -1);
  // Fixed text of a port error code.
  static const char *errorText(int code);

  // The device path a port name opens.
  static std::string devicePath(const std::string &port);
  // Byte time in nanoseconds at these settings: the bit time multiplied by the character time in
  // whole milliseconds, rounded up (4340 ns at 230400 baud, 8N1). 0 for a baud rate of 0.
  static uint32_t byteTimeNs(uint32_t baudrate, bytesize_t bytesize, parity_t parity, stopbits_t stopbits);

  const std::string &port() const;
  uint32_t baudrate() const;

  class SerialImpl;

 private:
  std::unique_ptr<SerialImpl> pimpl_;
};

}  // namespace serial
