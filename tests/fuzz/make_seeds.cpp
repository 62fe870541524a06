// Writes the seed corpus of the fuzz targets into corpus/ (the folder given): scan packets of the
// RV7 emulator's scene, its calibration replies, the shipped model list, and small scans, batches
// and point lists of a room. Built on request only (target fuzz-seeds); the seeds are kept in the
// repository, so this runs again only when an input layout changes.

#include "rv7_emulator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
std::string root;

void put16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, uint16_t(v & 0xFFFF));
  put16(b, uint16_t(v >> 16));
}
void put64(Bytes &b, uint64_t v) {
  put32(b, uint32_t(v));
  put32(b, uint32_t(v >> 32));
}
// A small ordinary value in the inputs' mixed form: a kind byte of 2, then value/scale * 32768.
void putMixed(Bytes &b, double value, double scale) {
  b.push_back(2);
  put16(b, uint16_t(int16_t(std::lround(value / scale * 32767.0))));
}

void write(const std::string &target, const std::string &name, const Bytes &bytes) {
  const std::string path = root + "/" + target + "/" + name;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
  if (!file) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Room of 4 x 3 m around the sensor: the range of the beam at angle a.
double roomRange(double a) {
  const double c = std::cos(a), s = std::sin(a);
  double best = 1e9;
  if (c > 1e-9) best = std::min(best, 2.5 / c);
  if (c < -1e-9) best = std::min(best, -1.5 / c);
  if (s > 1e-9) best = std::min(best, 1.2 / s);
  if (s < -1e-9) best = std::min(best, -1.8 / s);
  return best;
}

void packetSeeds(const rv7emu::Emulator &emulator) {
  // Three scene packets in the record form: kind 0x10 (full length), address, 322 payload bytes.
  Bytes stream = {0x01};
  for (int m = 0; m < 3; ++m) {
    const Bytes packet = emulator.scenePacket(m);
    stream.push_back(0x10);
    stream.push_back(packet[4]);
    stream.insert(stream.end(), packet.begin() + 8, packet.begin() + 8 + 322);
  }
  write("fuzz_rv7_packets", "scene", stream);
  // A bad checksum, stray bytes and a short packet between good ones.
  const Bytes packet = emulator.scenePacket(0);
  Bytes faults = {0x01, 0x14, 0x01};
  faults.insert(faults.end(), packet.begin() + 8, packet.begin() + 8 + 322);
  faults.insert(faults.end(), {0x02, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55});
  faults.insert(faults.end(), {0x00, 0x02});
  put16(faults, 42);
  faults.insert(faults.end(), packet.begin() + 8, packet.begin() + 8 + 42);
  faults.push_back(0x10);
  faults.push_back(0x04);
  faults.insert(faults.end(), packet.begin() + 8, packet.begin() + 8 + 322);
  write("fuzz_rv7_packets", "faults", faults);
}

void replySeeds() {
  // The emulator's calibration record (k0 62, b0 1025, k1 62, b1 4002, bias 0) of each module.
  const uint8_t addresses[] = {1, 2, 4};
  for (uint8_t address : addresses) {
    Bytes reply = {0x01, 0x08, 0x00, address, 0x61};
    put16(reply, 62), put16(reply, 1025), put16(reply, 62), put16(reply, 4002);
    reply.push_back(0);
    reply.insert(reply.end(), {0x00, 0x00});       // mode value and checksum
    put64(reply, 0x3FF8000000000000ull);           // bias 1.5 degrees
    write("fuzz_rv7_replies", "calibration-" + std::to_string(address), reply);
  }
  // Stray bytes before a mode reply header, waited for by its command.
  Bytes mode = {0x05, 0x03, 0x04, 0x10, 0xA5, 0x20, 0x30, 0x01, 0x69, 0x01, 0x02, 0x01, 0x6D};
  write("fuzz_rv7_replies", "mode", mode);
}

void conversionSeeds() {
  // One RV7-like batch of 480 nodes over the front half-turn, and a serial-like full turn.
  for (int kind = 0; kind < 2; ++kind) {
    Bytes b = {uint8_t(kind == 0 ? 0x00 : 0x0C)};
    if (kind == 1) {
      putMixed(b, -30.0, 720.0);  // angle offset
      putMixed(b, 360.0, 720.0);  // span
    }
    b.push_back(kind == 0 ? 4 : 0);  // lidar types
    b.insert(b.end(), {15, 1, 3, 8, 0});
    put64(b, 13300000000000000000ull);
    put64(b, 250000);
    put64(b, 119750000);
    const int n = kind == 0 ? 480 : 720;
    for (int i = 0; i < n; ++i) {
      const double deg = kind == 0 ? (i < 240 ? 331.0 + i * 0.12 : (i - 240) * 0.12) : i * 0.5;
      const double a = deg * 3.14159265358979323846 / 180.0;
      b.push_back(i == n - 1 ? 1 : 2);
      put16(b, uint16_t(30 + i % 60));
      put16(b, uint16_t(uint16_t(deg * 64.0) * 2 + 1));
      put16(b, uint16_t(roomRange(a) * 1000.0));
      b.push_back(i == 0 ? 100 : 0);
      b.insert(b.end(), {0xFF, uint8_t(i < 14 ? i : 0xFF), 0x00, uint8_t(kind == 0 ? 0 : 0xFF)});
    }
    write("fuzz_scan_conversion", kind == 0 ? "rv7-batch" : "full-turn", b);
  }
}

void filterSeeds() {
  // A room at 0.5 degree steps, with gaps, status values and glare codes.
  Bytes b = {1, 0, 0x01};
  const int n = 720;
  put16(b, n);
  const double inc = 3.14159265358979323846 / 360.0;
  b.push_back(2), put16(b, 0);                 // min angle 0
  putMixed(b, inc, 0.05);
  putMixed(b, 6.28, 7.0);
  putMixed(b, 0.05, 1.0);
  putMixed(b, 30.0, 60.0);
  putMixed(b, 0.1, 1.0);
  putMixed(b, 10.0, 40.0);
  b.push_back(8);
  put64(b, 1000);
  b.push_back(0);
  double range = 2.0;
  for (int i = 0; i < n; ++i) {
    const double next = roomRange(i * inc);
    int step = int(std::lround((next - range) * 1000.0)) + 100;
    if (i % 97 == 0)
      b.push_back(250);  // a gap
    else if (i % 131 == 0)
      b.push_back(251);  // a status value
    else if (step < 0 || step >= 200) {
      b.push_back(249);
      putMixed(b, next, 30.0);
      range = next;
    } else {
      b.push_back(uint8_t(step));
      range += (step - 100) * 1e-3;
    }
    put16(b, uint16_t(i % 50 == 0 ? 254 : 100 + i % 100));
  }
  write("fuzz_filters", "room", b);
}

void lineSeeds() {
  // Three walls of a room: straight runs with turns between them and one jump.
  Bytes b = {0x00};
  put16(b, 600);
  for (int i = 0; i < 600; ++i) {
    if (i == 200 || i == 400)
      b.push_back(235);  // a quarter turn
    else if (i == 300) {
      b.push_back(245);  // a jump
      putMixed(b, 1.0, 10.0);
      putMixed(b, 2.0, 10.0);
    } else
      b.push_back(uint8_t(i % 16));
  }
  write("fuzz_line_extraction", "walls", b);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  root = argv[1];
  rv7emu::Emulator emulator;
  packetSeeds(emulator);
  replySeeds();
  conversionSeeds();
  filterSeeds();
  lineSeeds();
  return 0;
}
