#pragma once
// Helpers of the network lidar tests: free and silent loopback ports and addresses, and the
// stream faults the emulators share. Header only.

#include "net_device.h"
#include "scan_records.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace nettest {

// A UDP port nobody on 127.0.0.1 uses right now (the system picks it).
inline uint16_t freeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Whether a TCP connection to address:port is refused now: nothing listens there.
inline bool refusesTcp(const std::string &address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
  ::close(fd);
  return refused;
}

// Whether a UDP socket could bind address:port now (it is closed again at once).
inline bool bindsUdp(const char *address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return bound;
}

// The first address that 'usable' accepts in a block of the loopback network of the process's
// own, 127.A.B.2-251 with A.B taken from its process id: test runs side by side on one machine
// try addresses of their own, and none of 127.0.0.N, where a person's emulators serve.
template <class Usable>
std::string ownLoopbackAddress(Usable usable) {
  const unsigned key = unsigned(::getpid()) % 65536;
  const std::string block =
      "127." + std::to_string(1 + (key >> 8) % 254) + "." + std::to_string(key & 255) + ".";
  for (int host = 2; host < 252; ++host) {
    const std::string address = block + std::to_string(host);
    if (usable(address)) return address;
  }
  return block + "251";
}

// A loopback address on which nothing listens on 'port': connecting there is refused.
inline std::string silentLoopbackAddress(uint16_t port) {
  return ownLoopbackAddress([port](const std::string &address) { return refusesTcp(address, port); });
}

// A loopback address free for a device on 'port', TCP and UDP alike, other than 'besides'.
inline std::string freeLoopbackAddress(uint16_t port, const std::string &besides = std::string()) {
  return ownLoopbackAddress([&](const std::string &address) {
    return address != besides && refusesTcp(address, port) && bindsUdp(address.c_str(), port);
  });
}

// Spoils the emulator's next 'frames' frames with one of the stream faults both series know:
// "magic", "short", "oversized", "reversed" or "spoofed". False for another name.
inline bool injectStreamFault(netemu::Device &device, const std::string &fault, int frames) {
  if (fault == "magic") device.injectBadMagic(frames);
  else if (fault == "short") device.injectShortDatagrams(frames);
  else if (fault == "oversized") device.injectOversizedCount(frames);
  else if (fault == "reversed") device.injectReversedAngles(frames);
  else if (fault == "spoofed") device.injectSpoofedFrames(frames);
  else return false;
  return true;
}

struct AfterFault {
  int whole = 0;         // whole revolutions after the spoiled frames
  bool foreign = false;  // a node of the spoofed sender's scene (every range 42 mm) came through
  bool stopped = false;  // a fetch found no revolution
};

// Fetches revolutions (fetch() returns one, empty when none came) until 'wanted' whole ones of
// 'wholeNodes' nodes came after the emulator sent 'frames' more frames and one revolution more
// of 'framesPerRevolution', so that they are surely past the spoiled ones.
template <class Fetch>
AfterFault revolutionsAfterFault(Fetch fetch, const netemu::Device &device, int frames, int framesPerRevolution,
                                 size_t wholeNodes, int wanted = 2) {
  AfterFault result;
  const uint64_t past = device.framesSent() + uint64_t(frames + framesPerRevolution);
  for (int i = 0; i < 20 && result.whole < wanted; ++i) {
    const std::vector<node_info> nodes = fetch();
    if (nodes.empty()) {
      result.stopped = true;
      break;
    }
    for (const node_info &node : nodes) result.foreign = result.foreign || node.distance == 42;
    if (device.framesSent() > past && nodes.size() == wholeNodes) ++result.whole;
  }
  return result;
}

}  // namespace nettest
