// The devices' replies to commands: the generic serial reply header search and the replies a
// single-channel device sends inside its scan stream, the PLX reply frames and the network
// lidars' "name=value" answers. Replies are laid out by the target around bytes from the input;
// each parser must find what the layout put there: the header and the bytes behind it untouched,
// the last health and identity record sent (unless a reply's own bytes restart the header
// search), a PLX reply finished exactly when its frame is whole, an answer's value trimmed and
// its number saturated.
//
// Input: mode byte (bits 0..1: 0 reply header search, 1 in-stream replies, 2 PLX reply frames,
// 3 network answers), then the mode's records (see each part).

#include "fuzz_input.h"
#include "generic_serial_protocol.h"
#include "network_config.h"
#include "plx_protocol.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

using namespace kvlidar;

// Input: noise (count, bytes), then the reply: length word, type, data. The scanner must stop
// at the end of the first header.
void replyHeaderSearch(FuzzInput &in) {
  std::vector<uint8_t> stream = in.bytes(in.u8());
  const size_t noise = stream.size();
  const uint32_t word = in.u32();
  const uint8_t type = in.u8();
  const std::vector<uint8_t> header = {0xA5, 0x5A, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                       uint8_t(word >> 24), type};
  stream.insert(stream.end(), header.begin(), header.end());
  const std::vector<uint8_t> rest = in.rest();
  stream.insert(stream.end(), rest.begin(), rest.end());

  // The first header in the stream: A5 5A (any A5s before the 5A belong to it) and five bytes.
  size_t start = 0;
  for (; start + 1 < stream.size(); ++start)
    if (stream[start] == 0xA5 && stream[start + 1] == 0x5A) break;
  FUZZ_CHECK(start <= noise);

  kvserial::ReplyHeaderScanner scanner;
  size_t at = 0;
  while (!scanner.complete() && at < stream.size()) {
    const size_t n = std::min(scanner.needed(), stream.size() - at);
    scanner.feed(stream.data() + at, n);
    at += n;
  }
  FUZZ_CHECK(scanner.complete());
  FUZZ_CHECK(at == start + 7);  // nothing of the reply's data was taken
  FUZZ_CHECK(std::memcmp(scanner.header(), &stream[start], 7) == 0);
  FUZZ_CHECK(scanner.length() == ((uint32_t(stream[start + 2]) | uint32_t(stream[start + 3]) << 8 |
                                   uint32_t(stream[start + 4]) << 16 | uint32_t(stream[start + 5]) << 24) &
                                  0x3FFFFFFFu));
}

// Records: kind byte (bit 0 health, else identity; bit 1 an announced length of 0), noise count,
// noise (A5 and 5A made 00), the record's bytes. The last record of each type sent with a
// non-zero length is caught, as long as no reply's own bytes hold A5 5A, which starts a header.
void inStreamReplies(FuzzInput &in) {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> health, info;
  bool clean = true;
  std::vector<std::pair<size_t, size_t>> replies;  // where each reply's bytes after A5 5A lie
  for (int r = 0; r < 16 && !in.empty(); ++r) {
    const uint8_t kind = in.u8();
    for (uint8_t b : in.bytes(in.u8())) stream.push_back(b == 0xA5 || b == 0x5A ? 0 : b);
    const bool isHealth = kind & 1;
    const size_t size = isHealth ? sizeof(health_status) : sizeof(device_info);
    std::vector<uint8_t> body = in.bytes(size);
    body.resize(size, 0);
    const uint32_t length = (kind & 2) ? 0 : uint32_t(size);
    stream.insert(stream.end(), {0xA5, 0x5A, uint8_t(length), 0, 0, 0, uint8_t(isHealth ? 6 : 4)});
    replies.push_back({stream.size() - 5, stream.size() + body.size()});
    stream.insert(stream.end(), body.begin(), body.end());
    if (length != 0) (isHealth ? health : info) = body;
  }
  for (const auto &reply : replies)
    for (size_t i = reply.first; i < reply.second; ++i) {
      if (stream[i] == 0xA5 && i + 1 < stream.size() && stream[i + 1] == 0x5A) clean = false;
      if (stream[i] == 0x5A && stream[i - 1] == 0xA5) clean = false;
    }

  kvserial::InStreamReplyParser parser;
  for (size_t pos = 0; pos < stream.size(); ++pos) parser.feed(stream.data(), pos, stream.size());
  if (!clean) return;
  health_status caughtHealth;
  device_info caughtInfo;
  FUZZ_CHECK(parser.caughtHealth(caughtHealth) == !health.empty());
  FUZZ_CHECK(parser.caughtInfo(caughtInfo) == !info.empty());
  if (!health.empty()) FUZZ_CHECK(std::memcmp(&caughtHealth, health.data(), health.size()) == 0);
  if (!info.empty()) FUZZ_CHECK(std::memcmp(&caughtInfo, info.data(), info.size()) == 0);
  parser.clearCaught();
  FUZZ_CHECK(!parser.healthCaught() && !parser.infoCaught());
}

// Records: kind byte (bit 0 a frame EE FF length data FF, else bytes as given), the bytes. Taken
// one byte at a time as the command connection does: a frame finishes exactly when it is whole,
// and a reply that cannot start one finishes at once.
void plxReplies(FuzzInput &in) {
  const uint8_t kind = in.u8();
  std::vector<uint8_t> reply;
  std::vector<uint8_t> data;
  if (kind & 1) {
    data = in.bytes(in.u8() % 97);
    reply = {0xEE, 0xFF, uint8_t(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(0xFF);
  } else {
    reply = in.bytes(plx::kMaxReplyBytes);
  }
  std::vector<uint8_t> got;
  size_t finishedAt = 0;
  for (uint8_t b : reply) {
    got.push_back(b);
    if (plx::replyFinished(got)) {
      finishedAt = got.size();
      break;
    }
  }
  if (kind & 1) {
    FUZZ_CHECK(finishedAt == reply.size());
    FUZZ_CHECK(plx::isReplyFrame(got) && plx::isReplyFrame(got, int(data.size())));
    FUZZ_CHECK(!plx::isReplyFrame(got, int(data.size()) + 1));
    return;
  }
  if (!reply.empty() && reply[0] != 0xEE) FUZZ_CHECK(finishedAt == 1);
  // A frame is never reported whole before it is.
  if (plx::isReplyFrame(got)) FUZZ_CHECK(got.size() >= size_t(got[2]) + 4);
  FUZZ_CHECK(plx::replyBytesText(got).size() == 24);
}

std::string stringFrom(FuzzInput &in) {
  const std::vector<uint8_t> bytes = in.bytes(in.u8());
  return std::string(bytes.begin(), bytes.end());
}

// Records: a name and a value (u8 length and bytes each), the white space around the value (two
// u8 counts). "name=value" must give the value trimmed, unless a part is empty or the value holds
// an '=' or a zero byte; the value's leading number is saturated to 32 bits.
void networkAnswers(FuzzInput &in) {
  std::string name = stringFrom(in), value = stringFrom(in);
  const std::string padding = std::string(in.u8() % 4, ' ');
  const std::string trailing = std::string(in.u8() % 4, '\t');
  std::string line = name + "=" + padding + value + trailing;
  std::string trimmedValue = value;
  while (!trimmedValue.empty() && std::isspace(static_cast<unsigned char>(trimmedValue.back()))) trimmedValue.pop_back();
  size_t lead = 0;
  while (lead < trimmedValue.size() && std::isspace(static_cast<unsigned char>(trimmedValue[lead]))) ++lead;
  trimmedValue.erase(0, lead);
  const bool plain = !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos &&
                     value.find('=') == std::string::npos && value.find('\0') == std::string::npos &&
                     !trimmedValue.empty();
  std::string parsed;
  const bool ok = netcfg::parseAnswer(line, name, parsed);
  if (plain) FUZZ_CHECK(ok && parsed == trimmedValue);
  if (ok) FUZZ_CHECK(!parsed.empty() && parsed.find('=') == std::string::npos);
  if (!name.empty()) FUZZ_CHECK(!netcfg::parseAnswer(line, name + "x", parsed));

  // The leading number, by long division against the bounds rather than by the parser's digits.
  size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  const bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  long double magnitude = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    magnitude = std::min<long double>(magnitude * 10 + (value[i] - '0'), 1e12L);
  const long double signedValue = negative ? -magnitude : magnitude;
  const long double expected = std::max<long double>(INT32_MIN, std::min<long double>(INT32_MAX, signedValue));
  FUZZ_CHECK((long double)netcfg::leadingInt(value) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  switch (in.u8() & 3) {
    case 0: replyHeaderSearch(in); break;
    case 1: inStreamReplies(in); break;
    case 2: plxReplies(in); break;
    default: networkAnswers(in); break;
  }
  return 0;
}
