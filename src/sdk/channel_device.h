#pragma once
// The byte channel every driver talks through: the serial port (serial::Serial) and the socket
// channel (kvlidar::CSimpleSocket and its client and server forms) implement it. Drivers own
// their channel. Result codes: 0 success, -1 time-out, -2 failure.

#include <cstddef>
#include <cstdint>
#include <string>

class ChannelDevice {
 public:
  virtual ~ChannelDevice() = default;

  // Host text and port (sockets) or baud number; the serial port takes both at construction.
  virtual bool setAddress(const char * /*host*/, uint32_t /*portOrBaud*/) { return true; }
  virtual bool open() = 0;
  virtual bool isOpen() = 0;
  virtual void close() = 0;
  // Bytes waiting to be read.
  virtual size_t available() = 0;
  virtual void flush() = 0;
  // Waits until at least n bytes are waiting. 0 with *availableOut = bytes waiting, -1 time-out
  // (a single wait of timeoutMs passed without data), -2 failure (closed, hang-up).
  virtual int waitForBytes(size_t n, uint32_t timeoutMs, size_t *availableOut) = 0;
  // Up to n bytes as a byte string.
  virtual std::string readString(size_t n) = 0;
  // Count written; 0 when closed, on failure, for null data or n == 0.
  virtual size_t writeData(const uint8_t *data, size_t n) = 0;
  // Count read; 0 when closed or on failure.
  virtual size_t readData(uint8_t *buffer, size_t n) = 0;
  // Drives the DTR line that switches a serial lidar's motor.
  virtual bool setDTR(bool /*level*/) { return true; }
  // Transfer time of one byte in nanoseconds; 0 when the channel has none.
  virtual uint32_t getByteTime() { return 0; }
  // Fixed text of the last error. The text is static and outlives the call.
  virtual const char *DescribeError(bool isTcp = false) = 0;
};
