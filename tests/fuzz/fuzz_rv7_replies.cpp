// RV7 command replies: the reply-header search, the calibration reply, the mode-reply checksum,
// the saved-bias byte and the command frames. The input gives noise, then a reply frame whose
// checksum the target computes (one bit breaks it); the header search is fed as the driver feeds
// it, never more than the header still lacks. A header it returns must be the eight bytes just
// read and carry what was asked for; behind noise without a sync byte it must find the frame; an
// accepted calibration must re-encode to the bytes it came from.
//
// Input: flags (bit 0 wait for the command of the frame, bit 1 break the checksum, bit 2 the frame
// length from the input instead of 9), the largest read, the noise length and noise, the frame's
// address and command, its length when asked for, its data; then a mode value and checksum, and
// eight bytes of a bias in degrees.

#include "fuzz_input.h"
#include "rv7_protocol.h"

#include <algorithm>
#include <cmath>

using namespace kvlidar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.u8();
  const size_t largestRead = 1 + in.u8() % 8;
  const std::vector<uint8_t> noise = in.bytes(in.u8());
  const uint8_t address = in.u8();
  const uint8_t command = in.u8();
  const uint16_t length = (flags & 4) ? uint16_t(in.u8()) : 9;
  std::vector<uint8_t> payload = in.bytes(length);
  payload.resize(length, 0);

  std::vector<uint8_t> frame = {0xA5, 0xA5, 0xA5, 0xA5, address, command, uint8_t(length & 0xFF),
                                uint8_t(length >> 8)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (size_t i = 4; i < frame.size(); ++i) sum += frame[i];
  const bool broken = flags & 2;
  frame.push_back(uint8_t(sum + (broken ? 1 : 0)));
  if (!broken) FUZZ_CHECK(rv7::buildFrame(address, command, payload.data(), length) == frame);

  std::vector<uint8_t> stream = noise;
  stream.insert(stream.end(), frame.begin(), frame.end());

  const int expected = (flags & 1) ? command : -1;
  rv7::ReplyHeaderScanner scanner(expected);
  size_t consumed = 0;
  while (!scanner.complete() && consumed < stream.size()) {
    const size_t n = std::min({scanner.needed(), largestRead, stream.size() - consumed});
    FUZZ_CHECK(n > 0);
    scanner.feed(stream.data() + consumed, n);
    consumed += n;
  }
  if (scanner.complete()) {
    FUZZ_CHECK(consumed >= rv7::kHeaderSize);
    FUZZ_CHECK(std::equal(scanner.header(), scanner.header() + rv7::kHeaderSize,
                          stream.begin() + long(consumed - rv7::kHeaderSize)));
    for (int i = 0; i < 4; ++i) FUZZ_CHECK(scanner.header()[i] == 0xA5);
    if (expected >= 0) FUZZ_CHECK(scanner.command() == expected);
    FUZZ_CHECK(scanner.length() == uint16_t(scanner.header()[6] | (scanner.header()[7] << 8)));
  }
  const bool noiseHasSync = std::find(noise.begin(), noise.end(), 0xA5) != noise.end();
  if (!noiseHasSync) {
    // Nothing in the noise can start a header, so the frame's own header is the one found.
    FUZZ_CHECK(scanner.complete() && consumed == noise.size() + rv7::kHeaderSize);
  }

  if (scanner.complete() && stream.size() - consumed >= 10) {
    const uint8_t *header = scanner.header();
    const uint8_t *record = stream.data() + consumed;
    rv7::ModuleCalibration calibration;
    const int module = rv7::parseCalibrationReply(header, record, calibration);
    const uint16_t replyLength = scanner.length();
    unsigned replySum = header[4] + header[5] + header[6] + header[7];
    for (int i = 0; i < 9; ++i) replySum += record[i];
    const uint8_t replyAddress = header[4];
    const bool acceptable = header[5] == 0x61 && replyLength == 9 &&
                            (replyAddress == 1 || replyAddress == 2 || replyAddress == 4) &&
                            uint8_t(replySum) == record[9];
    FUZZ_CHECK((module >= 0) == acceptable);
    if (module >= 0) {
      FUZZ_CHECK(module == replyAddress >> 1 && calibration.valid);
      const uint8_t words[9] = {
          uint8_t(calibration.rawK0), uint8_t(calibration.rawK0 >> 8), uint8_t(calibration.rawB0),
          uint8_t(calibration.rawB0 >> 8), uint8_t(calibration.rawK1), uint8_t(calibration.rawK1 >> 8),
          uint8_t(calibration.rawB1), uint8_t(calibration.rawB1 >> 8), uint8_t(calibration.rawBias)};
      FUZZ_CHECK(std::equal(words, words + 9, record));
      FUZZ_CHECK(calibration.k0 == calibration.rawK0 / 10000.0);
      FUZZ_CHECK(calibration.b0 == calibration.rawB0 / 10000.0);
      FUZZ_CHECK(calibration.k1 == calibration.rawK1 / 10000.0);
      FUZZ_CHECK(calibration.b1 == calibration.rawB1 / 10000.0);
      FUZZ_CHECK(calibration.biasDeg == calibration.rawBias * 0.1);
    } else {
      FUZZ_CHECK(!calibration.valid);
    }
  }

  const uint8_t value = in.u8();
  const uint8_t checksum = in.u8();
  const unsigned modeSum = address + command + value + (length & 0xFF) + (length >> 8);
  FUZZ_CHECK(rv7::modeReplyChecksumOk(address, command, length, value, checksum) ==
             (uint8_t(modeSum) == checksum));

  const double biasDeg = in.rawDouble();
  const int8_t biasByte = rv7::biasByteFor(biasDeg);
  const double tenths = std::trunc(biasDeg * 10.0);
  if (std::isfinite(tenths) && tenths >= -128 && tenths <= 127)
    FUZZ_CHECK(biasByte == int8_t(tenths));
  else if (std::isfinite(tenths))
    FUZZ_CHECK(biasByte == (tenths < 0 ? -128 : 127));
  else if (std::isnan(biasDeg))
    FUZZ_CHECK(biasByte == 0);
  return 0;
}
