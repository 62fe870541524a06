#pragma once
// Recording fixtures built by hand, independently of the format code: scans whose every carried
// field holds a distinct value, the record bytes packed field by field as the file layout
// prescribes, frames around them and whole files.

#include "scan_records.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstring>

namespace recfix {

// Every field of the two scans the same, bit for bit where they are floats.
inline bool sameScan(const LaserScan &a, const LaserScan &b) {
  return a.stamp == b.stamp && a.pointCount == b.pointCount && a.points.size() == b.points.size() &&
         (a.points.empty() || std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(ScanPoint)) == 0) &&
         std::memcmp(&a.config, &b.config, sizeof a.config) == 0 && std::memcmp(&a.debug, &b.debug, sizeof a.debug) == 0 &&
         std::memcmp(&a.scanFrequency, &b.scanFrequency, 8) == 0 && a.sampleRate == b.sampleRate &&
         a.intensityBits == b.intensityBits && a.moduleIndex == b.moduleIndex;
}

// n points with angles, ranges and intensities that differ in every byte position.
inline LaserScan distinctScan(int n, uint8_t module = 2) {
  LaserScan scan;
  scan.stamp = 0x0123456789ABCDEFull;
  scan.pointCount = n;
  for (int i = 0; i < n; ++i)
    scan.points.push_back({0.001f * float(i) - 0.5f, 1.25f + 0.003f * float(i), float(i % 1024)});
  scan.config = {-0.5f, 3.25f, 0.001f, 1.5e-5f, 0.1f, 0.05f, 40.f};
  for (int i = 0; i < LaserDebug::kSize; ++i) scan.debug[i] = uint8_t(0xA0 + i);
  scan.scanFrequency = 12.345678;
  scan.sampleRate = -7;  // signed on disk
  scan.intensityBits = 10;
  scan.moduleIndex = module;
  return scan;
}

inline void be32(QByteArray &out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}
inline void be64(QByteArray &out, uint64_t v) {
  be32(out, uint32_t(v >> 32));
  be32(out, uint32_t(v & 0xFFFFFFFFu));
}
inline void beFloat(QByteArray &out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  be32(out, bits);
}
inline void le32(QByteArray &out, uint32_t v) {
  const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(bytes, 4);
}

// The scan record exactly as the layout table gives it, with 'count' in the count field.
inline QByteArray recordBytes(const LaserScan &scan, int32_t count, uint64_t marker = 0x8DD6384072AD99D4ull) {
  QByteArray out;
  be64(out, marker);
  be64(out, scan.stamp);
  be32(out, uint32_t(count));
  for (int i = 0; i < count; ++i) {
    beFloat(out, scan.points[size_t(i)].angle);
    beFloat(out, scan.points[size_t(i)].range);
    beFloat(out, scan.points[size_t(i)].intensity);
  }
  const ScanGeometry &g = scan.config;
  for (float f : {g.minAngle, g.maxAngle, g.angleIncrement, g.timeIncrement, g.scanTime, g.minRange, g.maxRange})
    beFloat(out, f);
  for (int i = 0; i < 12; ++i) out.append(char(scan.debug[i]));
  out.append(char(scan.debug[13]));
  uint64_t frequencyBits;
  std::memcpy(&frequencyBits, &scan.scanFrequency, 8);
  be64(out, frequencyBits);
  be32(out, uint32_t(scan.sampleRate));
  out.append(char(scan.intensityBits));
  return out;
}

inline QByteArray zlibCompress(const QByteArray &data) {
  QByteArray out(int(compressBound(uLong(data.size()))), '\0');
  uLongf length = uLongf(out.size());
  compress(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
           uLong(data.size()));
  out.resize(int(length));
  return out;
}

// R, C and the compressed record; R and C may be overridden to fake damaged frames.
inline QByteArray frameBytes(const QByteArray &record, int64_t r = -1, int64_t c = -1) {
  const QByteArray data = zlibCompress(record);
  QByteArray out;
  le32(out, uint32_t(r < 0 ? record.size() : r));
  le32(out, uint32_t(c < 0 ? data.size() : c));
  return out + data;
}

// A 30-byte header: identity bytes 1..20, frequency 123, the given header word.
inline QByteArray headerBytes(uint64_t word) {
  QByteArray out;
  for (int i = 1; i <= 20; ++i) out.append(char(i));
  out.append(char(123)).append(char(0));
  le32(out, uint32_t(word & 0xFFFFFFFFu));
  le32(out, uint32_t(word >> 32));
  return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace recfix
