#pragma once
// The network parameters of a PLX lidar as the user reads and types them, and back: the serial
// number (16 bytes of packed BCD, shown as 16 blank-separated numbers), dotted IPv4 addresses
// and the lidar's port. The parsers are strict: text that does not say exactly one value is
// refused, never cut down to something that fits, so nothing half-typed reaches the device.

#include <QString>

#include <cstdint>

namespace plxtext {

// Each byte in upper-case hexadecimal without a leading zero, one blank between them. A byte
// holding two decimal digits reads as those digits (0x20 gives "20", 0x05 gives "5"); one that
// does not (0x1A) reads as hexadecimal and is refused by packSerialNumber.
QString serialNumberText(const uint8_t (&serial)[16]);

// Sixteen numbers of one or two ASCII digits, each separated from the next by one white-space
// character and nothing around them; each becomes one byte, the tens in the high nibble and the
// units in the low one. False, and 'serial' untouched, for any other text.
bool packSerialNumber(const QString &text, uint8_t (&serial)[16]);

// "a.b.c.d", first byte first.
QString ipv4Text(const uint8_t (&address)[4]);

// Exactly four decimal numbers 0..255 separated by dots, without leading zeros, signs, blanks
// or a port (the rule of the program's other address fields). False, and 'address' untouched,
// for any other text.
bool parseIpv4(const QString &text, uint8_t (&address)[4]);

// The lidar's port: 0 is no port a lidar can listen on.
constexpr bool isLidarPort(int64_t port) { return port >= 1 && port <= 65535; }

}  // namespace plxtext
