#pragma once
// Channel chores every serial driver repeats: the serial port as the drivers open it, dropping
// what is waiting, and reading an exact count.

#include "channel_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvlidar {

// The serial port of a lidar driver: 8 data bits, no parity, one stop bit, no flow control,
// read and write constants of 2000 ms and no inter-byte limit. The port opens as soon as it
// exists (a later open() of an open port succeeds at once).
std::unique_ptr<ChannelDevice> makeDriverSerialPort(const std::string &port, uint32_t baudRate);

// Reads and drops what the channel holds now; never waits.
void dropWaitingBytes(ChannelDevice &channel);

// Reads exactly n bytes, repeating short reads: 0, or -2 when a read brings nothing.
int readExactly(ChannelDevice &channel, uint8_t *buffer, size_t n);

// Waits until n bytes are queued on the channel: 0, or the failed wait's result (-1 time-out,
// -2 failure). A serial port's own wait already counts the bytes; a TCP connection's returns as
// soon as anything can be read, which would take a reply announced longer than it is for a
// whole one.
int waitForQueuedBytes(ChannelDevice &channel, size_t n, uint32_t timeoutMs);

}  // namespace kvlidar
