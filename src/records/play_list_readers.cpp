#include "play_list_readers.h"

#include "scan_conversion.h"
#include "stream_file_pair.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kDebugTextScanPoints = 160;  // one RV7 module packet per scan
constexpr double kPi = 3.14159265358979323846;

// "key:value" split into exactly two parts; false for any other shape.
bool valueOf(const QString &field, QString &value) {
  const QStringList parts = field.split(QLatin1Char(':'));
  if (parts.size() != 2) return false;
  value = parts[1];
  return true;
}

ScanPoint debugTextPoint(const QString &line) {
  ScanPoint point;
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 6) return point;
  QString value;
  // A number that does not parse reads as 0, which toDouble gives already.
  if (valueOf(fields[4], value)) point.range = playableRange(float(value.toDouble() / 1000.0));
  if (valueOf(fields[5], value)) point.angle = float(value.toDouble() * kPi / 180.0);
  return point;
}

// A type line sets the module and the stamp of the scan being gathered. Module numbers count from
// 1; a number below that would wrap the unsigned index, and a negative stamp the unsigned stamp,
// so either is ignored.
void applyTypeLine(const QString &line, LaserScan &scan) {
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 2) return;
  QString value;
  if (valueOf(fields[0], value)) {
    const int module = value.toInt();
    if (module >= 1 && module <= 256) scan.moduleIndex = uint8_t(module - 1);
  }
  if (valueOf(fields[1], value)) {
    const int32_t stamp = value.toInt();
    if (stamp >= 0) scan.stamp = uint64_t(stamp);
  }
}

}  // namespace

float playableRange(float rangeM) { return std::isfinite(rangeM) ? rangeM : 0.f; }

PlayFileKind playFileKindOf(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("clf")) return PlayFileKind::Clf;
  if (suffix == QLatin1String("bag")) return PlayFileKind::RosBag;
  if (suffix == QLatin1String("txt")) return PlayFileKind::DebugText;
  return PlayFileKind::Recording;
}

PlayLoad readRecording(const QString &path, PlayList &playList, DataHeader &header) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {PlayLoad::CannotOpen, file.errorString()};
  playList.clear();
  if (kvbag::readHeader(header, &file)) {
    kvbag::FrameReader frames(&file);
    LaserScan scan;
    // A damaged frame has closed the file and been logged; the frames before it stay.
    while (frames.next(scan)) {
      if (header.kind == 1) scan_conversion::copyProtocol1DebugView(scan.debug);
      playList.append(std::move(scan));
    }
  }
  file.close();
  return {};
}

PlayLoad readDebugText(const QString &path, PlayList &playList) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {PlayLoad::CannotOpen, file.errorString()};
  playList.clear();
  LaserScan scan;
  scan.points.reserve(kDebugTextScanPoints);
  while (!file.atEnd()) {
    QByteArray bytes = file.readLine();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    const QString line = QString::fromLatin1(bytes).trimmed();
    if (line.isEmpty()) continue;
    if (line.contains(QLatin1String("i:"))) {
      scan.points.push_back(debugTextPoint(line));
      if (int(scan.points.size()) == kDebugTextScanPoints) {
        scan.pointCount = kDebugTextScanPoints;
        const uint8_t module = scan.moduleIndex;
        playList.append(std::move(scan));
        scan = LaserScan();
        scan.moduleIndex = module;
        scan.points.reserve(kDebugTextScanPoints);
      }
    } else if (line.contains(QLatin1String("type:"))) {
      applyTypeLine(line, scan);
    }
  }
  file.close();
  return {};
}

PlayLoad readClf(const QString &path, StreamFilePair &streams, PlayList &playList) {
  if (streams.input.is_open()) streams.input.close();
  streams.input.open(path.toUtf8().constData(), std::ios::in);
  streams.input.clear();
  if (!streams.input.is_open()) {
    std::fprintf(stderr, "Error: cannot open file %s", path.toUtf8().constData());
    return {PlayLoad::CannotOpen, QString()};
  }
  playList.clear();
  LaserScan scan;
  while (streams.readScan(scan)) playList.append(std::move(scan));
  streams.input.close();
  return {};
}
