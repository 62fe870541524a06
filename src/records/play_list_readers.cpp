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

// The texts of a file that stopped part way.
class PlayFileDamage {
  Q_DECLARE_TR_FUNCTIONS(PlayFileDamage)

 public:
  static PlayLoad partWay(const QString &where, int scansKept) {
    return {PlayLoad::Damaged, where + QLatin1Char('\n') + tr("此前的 %1 帧扫描已载入。").arg(scansKept)};
  }

  static QString recordingReason(const kvbag::FrameDamage &damage) {
    switch (damage.kind) {
      case kvbag::FrameDamage::Size:
        return tr("帧长度不合理（记录 %1 字节，压缩数据 %2 字节）").arg(damage.recordBytes).arg(damage.compressedBytes);
      case kvbag::FrameDamage::Read:
        // Told apart by the frame's own claim: a read that failed before the sizes were known
        // leaves the size at 0 as well.
        if (damage.noData) return tr("帧的压缩数据长度为 0");
        if (damage.atEnd) return tr("文件在帧内结束（文件不完整）");
        return tr("读取出错：%1").arg(QString::fromStdString(damage.reason));
      case kvbag::FrameDamage::Inflate:
        return tr("压缩数据无法解压（zlib 错误码 %1）").arg(damage.code);
      case kvbag::FrameDamage::Decode:
        return tr("扫描记录无法解析");
      case kvbag::FrameDamage::None:
        break;
    }
    return QString();
  }
  static PlayLoad recording(const kvbag::FrameDamage &damage, int scansKept) {
    return partWay(tr("录制文件在第 %1 帧（第 %2 字节处）损坏：%3")
                       .arg(scansKept + 1)
                       .arg(damage.offset)
                       .arg(recordingReason(damage)),
                   scansKept);
  }

  static PlayLoad clf(const StreamFilePair &streams, int scansKept) {
    QString reason;
    switch (streams.stop) {
      case StreamFilePair::Stop::OtherRecord:
        reason = tr("“%1”不是 FLASER 记录").arg(QString::fromStdString(streams.stopKeyword.substr(0, 32)));
        break;
      case StreamFilePair::Stop::BadCount:
        reason = tr("FLASER 记录的点数无法读取");
        break;
      case StreamFilePair::Stop::BadNumber:
        reason = tr("数值无法读取");
        break;
      case StreamFilePair::Stop::CutShort:
        reason = tr("文件在记录内结束（文件不完整）");
        break;
      case StreamFilePair::Stop::ReadError:
        reason = tr("读取出错");
        break;
      case StreamFilePair::Stop::End:
        return {};
    }
    return partWay(tr("CLF 文件在第 %1 字节处停止读取：%2").arg(streams.stopOffset).arg(reason), scansKept);
  }

  static PlayLoad debugText(QIODevice &file, int scansKept) {
    return partWay(tr("调试文本在第 %1 字节处读取出错：%2").arg(file.pos()).arg(file.errorString()), scansKept);
  }
};

}  // namespace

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
  PlayLoad load;
  if (kvbag::readHeader(header, &file)) {
    kvbag::FrameReader frames(&file, &playList, kvbag::FrameReader::defaultPace());
    kvbag::FrameReader::Placed scan;
    // A damaged frame has closed the file and been logged; the frames before it stay.
    while (frames.next(scan)) {
      if (header.kind == 1) scan_conversion::copyProtocol1DebugView(scan.fields->debug);
      playList.appendAllocated(*scan.fields, scan.points, scan.count);
    }
    if (frames.damage().kind != kvbag::FrameDamage::None) load = PlayFileDamage::recording(frames.damage(), playList.size());
  }
  file.close();
  return load;
}

PlayLoad readDebugText(const QString &path, PlayList &playList) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {PlayLoad::CannotOpen, file.errorString()};
  const PlayLoad load = readDebugText(file, playList);
  file.close();
  return load;
}

PlayLoad readDebugText(QIODevice &file, PlayList &playList) {
  playList.clear();
  LaserScan scan;
  scan.points.reserve(kDebugTextScanPoints);
  while (!file.atEnd()) {
    QByteArray bytes = file.readLine();
    // Every line read holds at least its end: nothing at all is a read error, which would
    // otherwise be met again and again.
    if (bytes.isEmpty()) return PlayFileDamage::debugText(file, playList.size());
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
  const PlayLoad load = PlayFileDamage::clf(streams, playList.size());
  streams.input.close();
  return load;
}
