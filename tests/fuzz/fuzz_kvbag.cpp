// Recordings through the recording reader. The input describes a file: the header, then frames
// of scans the target packs by hand (the layout's own field order, not the writer's code) and
// compresses, so the fuzzer gets past zlib's checksum; one bit of the compressed bytes flipped on
// purpose, lengths that lie and stray bytes damage it. Every scan before the first damage must be
// read back exactly as packed; a frame with a flipped bit is refused or, where zlib ignores the
// bit, read unchanged; nothing past the first damage may exceed the point limit. Whatever was
// read must survive the writer and the reader again unchanged. The frame reader, on worker
// threads at a pace taken from the input's size, with its own point lists and writing into a
// play list's blocks, must hand out what reading frame after frame gives and log the same
// failure.
//
// Input: kind byte (the header's kind in bits 0..1), then records: kind byte, bits 0..1 = 0 or 1
// a scan (point count u16 % 600, then the fields as raw patterns), 2 a scan whose R or C comes
// from the input, 3 stray bytes (count, bytes); bit 2 of a scan flips the bit given by the next
// u16 of its compressed bytes.

#include "fuzz_input.h"
#include "kvbag_format.h"
#include "log_capture.h"
#include "play_list_readers.h"
#include "record_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

bool sameBits(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

// The fields a record carries.
bool sameRecord(const LaserScan &a, const LaserScan &b) {
  if (a.stamp != b.stamp || a.pointCount != b.pointCount || a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (!sameBits(&a.points[i], &b.points[i], sizeof(ScanPoint))) return false;
  for (int i = 0; i < 12; ++i)
    if (a.debug[i] != b.debug[i]) return false;
  return sameBits(&a.config, &b.config, sizeof a.config) && a.debug[13] == b.debug[13] &&
         sameBits(&a.scanFrequency, &b.scanFrequency, 8) && a.sampleRate == b.sampleRate &&
         a.intensityBits == b.intensityBits;
}

LaserScan scanFrom(FuzzInput &in) {
  LaserScan scan;
  const int n = in.u16() % 600;
  scan.stamp = in.u64();
  scan.pointCount = n;
  for (int i = 0; i < n; ++i) scan.points.push_back({in.rawFloat(), in.rawFloat(), in.rawFloat()});
  ScanGeometry &g = scan.config;
  for (float *f : {&g.minAngle, &g.maxAngle, &g.angleIncrement, &g.timeIncrement, &g.scanTime, &g.minRange, &g.maxRange})
    *f = in.rawFloat();
  for (int i = 0; i < 14; ++i) scan.debug[i] = in.u8();
  scan.scanFrequency = in.rawDouble();
  scan.sampleRate = int32_t(in.u32());
  scan.intensityBits = in.u8();
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("fuzz.kvbag"));
  const QString againPath = folder.filePath(QStringLiteral("again.kvbag"));
  FuzzInput in(data, size);
  const uint8_t kind = in.u8() & 3;
  QByteArray file = recfix::headerBytes(kvbag::headerWord(kind, 0x0123456789ull));
  std::vector<LaserScan> exact;  // scans before the first damage, the first flipped frame last
  bool damaged = false;
  bool lastExactFlipped = false;
  int records = 0;
  while (!in.empty() && records++ < 32) {
    const uint8_t record = in.u8();
    if ((record & 3) == 3) {
      const std::vector<uint8_t> stray = in.bytes(in.u8());
      file.append(reinterpret_cast<const char *>(stray.data()), int(stray.size()));
      damaged = damaged || !stray.empty();
      continue;
    }
    LaserScan scan = scanFrom(in);
    const QByteArray bytes = recfix::recordBytes(scan, scan.pointCount);
    QByteArray frame;
    if ((record & 3) == 2) {
      const bool lieAboutR = in.flag();
      const uint32_t lie = in.u32();
      frame = recfix::frameBytes(bytes, lieAboutR ? int64_t(lie) : -1, lieAboutR ? -1 : int64_t(lie));
      damaged = true;
    } else {
      frame = recfix::frameBytes(bytes);
    }
    bool flipped = false;
    if (record & 4) {
      const uint16_t bit = in.u16();
      const int at = 8 + int(bit / 8) % (frame.size() - 8);
      frame[at] = char(frame[at] ^ (1 << (bit % 8)));
      flipped = true;
    }
    if (!damaged) {
      // As played: a range that is not a finite number is 0.
      LaserScan played = scan;
      for (ScanPoint &p : played.points) p.range = playableRange(p.range);
      exact.push_back(played);
      lastExactFlipped = flipped;
    }
    if (flipped) damaged = true;
    file += frame;
  }
  FUZZ_CHECK(recfix::writeFile(path, file));

  PlayList scans;
  DataHeader header;
  PlayLoad load;
  {
    LogCapture log;
    load = readRecording(path, scans, header);
    // Damage is logged and said, with the scans kept; a file without is read to its end.
    FUZZ_CHECK(load.loaded() && load.ok() == log.errors().isEmpty() && (damaged || load.ok()));
    FUZZ_CHECK(load.ok() || load.text().endsWith(QStringLiteral("此前的 %1 帧扫描已载入。").arg(scans.size())));
  }
  FUZZ_CHECK(header.kind == kind);
  // Every scan before the first damage comes back exactly; a flipped frame is refused (reading
  // ends there) or read unchanged.
  FUZZ_CHECK(size_t(scans.size()) + (lastExactFlipped ? 1 : 0) >= exact.size());
  for (int i = 0; i < scans.size(); ++i) {
    const LaserScan &scan = scans[i];
    FUZZ_CHECK(scan.pointCount == int(scan.points.size()) && scan.pointCount <= kvbag::kMaxPoints);
    if (size_t(i) < exact.size()) FUZZ_CHECK(sameRecord(scan, exact[size_t(i)]));
  }

  // Frame after frame against the frame reader, which reads ahead on its workers: small batches
  // and bounds, so that several are in flight even in a short file.
  {
    const kvbag::FrameReader::Pace pace{int(size % 5), size_t(1) << (size % 13), size_t(1) << (8 + size % 10)};
    QFile one(path), other(path);
    FUZZ_CHECK(one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
    DataHeader ignored;
    FUZZ_CHECK(kvbag::readHeader(ignored, &one) == kvbag::readHeader(ignored, &other));
    QStringList oneLog, otherLog, placedLog;
    std::vector<LaserScan> oneScans, otherScans;
    PlayList placed;
    {
      LogCapture log;
      LaserScan scan;
      while (one.isOpen() && !one.atEnd() && kvbag::readMessage(scan, &one)) {
        oneScans.push_back(scan);
        scan = LaserScan();
      }
      oneLog = log.errors();
    }
    {
      LogCapture log;
      kvbag::FrameReader frames(&other, nullptr, pace);
      kvbag::FrameReader::Placed scan;
      while (frames.next(scan)) otherScans.push_back(*scan.fields);
      otherLog = log.errors();
    }
    // And with the points written by the workers straight into a play list's blocks.
    {
      QFile third(path);
      FUZZ_CHECK(third.open(QIODevice::ReadOnly));
      kvbag::readHeader(ignored, &third);
      LogCapture log;
      kvbag::FrameReader frames(&third, &placed, pace);
      kvbag::FrameReader::Placed scan;
      while (frames.next(scan)) placed.appendAllocated(*scan.fields, scan.points, scan.count);
      placedLog = log.errors();
    }
    FUZZ_CHECK(oneScans.size() == otherScans.size() && oneLog == otherLog && one.isOpen() == other.isOpen());
    FUZZ_CHECK(size_t(placed.size()) == oneScans.size() && placedLog == oneLog);
    for (size_t i = 0; i < oneScans.size(); ++i)
      FUZZ_CHECK(sameRecord(oneScans[i], otherScans[i]) && sameRecord(oneScans[i], placed[int(i)]));
  }

  // What was read, written again and read back.
  {
    QFile again(againPath);
    FUZZ_CHECK(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(kvbag::writeHeader(header, &again));
    for (const LaserScan &scan : scans) FUZZ_CHECK(kvbag::writeMessage(scan, &again) == kvbag::FrameWrite::Written);
  }
  PlayList back;
  DataHeader backHeader;
  FUZZ_CHECK(readRecording(againPath, back, backHeader).ok());
  FUZZ_CHECK(back.size() == scans.size() && backHeader.kind == header.kind &&
             backHeader.startTimeNs == header.startTimeNs && backHeader.frequency == header.frequency);
  for (int i = 0; i < back.size(); ++i) FUZZ_CHECK(sameRecord(back[i], scans[i]));
  return 0;
}
