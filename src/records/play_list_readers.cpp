/*
 * Loads a file of scans into the play list and words what went wrong when a file gives less than
 * its whole. The suffix picks a kind, the kind a reader, and readPlayFile calls open(), then
 * read() only if that succeeded. Between the two calls the recording and debug text readers keep
 * just a path and open the file anew, while the CLF reader keeps its stream open. The loops here
 * check a scan against the list's room before appending it, and a stop comes back as a PlayDamage
 * inside the PlayLoad.
 */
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
  // 'value' is left untouched on failure, so callers use it only behind the test. A second colon
  // is enough to fail: "t:1:2" splits in three.
  if (parts.size() != 2) return false;
  value = parts[1];
  return true;
}

ScanPoint debugTextPoint(const QString &line) {
  ScanPoint point;
  // Empty fields are kept so that the fifth and sixth stay at indexes 4 and 5. With "d:1500" and
  // "a:90" there, the range is 1500 / 1000 = 1.5 and the angle 90 * pi / 180, about 1.571. A line
  // without six fields gives a default point.
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 6) return point;
  QString value;
  // A number that does not parse reads as 0, which toDouble gives already.
  if (valueOf(fields[4], value)) point.range = playableRange(float(value.toDouble() / 1000.0));
  if (valueOf(fields[5], value)) point.angle = float(value.toDouble() * kPi / 180.0);
  return point;
}

// A type line sets the module and the stamp of the scan being gathered. Module numbers count from
// 1 and the index is a byte: "type:0" gives 255, which the scan handler draws in the first view.
// The stamp is a signed 32-bit number widened, so a negative one keeps its sign bits.
void applyTypeLine(const QString &line, LaserScan &scan) {
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 2) return;
  QString value;
  // toInt gives 0 for text that is not an int, so "type:x" ends at 255 just as "type:0" does. The
  // subtraction is unsigned, where 0 - 1 wraps by definition, and the cast keeps the low byte: 1
  // gives 0, and so does 257.
  if (valueOf(fields[0], value)) scan.moduleIndex = uint8_t(uint32_t(value.toInt()) - 1u);
  if (valueOf(fields[1], value)) scan.stamp = uint64_t(int64_t(int32_t(value.toInt())));
}

class RecordingReader : public PlayFileReader {
  Q_DECLARE_TR_FUNCTIONS(RecordingReader)

 public:
  PlayLoad open(const QString &path) override;
  PlayLoad read(const QString &topic, PlayList &playList) override;
  static QString reason(const kvbag::FrameDamage &damage);

 private:
  QString m_path;
};

class DebugTextReader : public PlayFileReader {
  Q_DECLARE_TR_FUNCTIONS(DebugTextReader)

 public:
  PlayLoad open(const QString &path) override;
  PlayLoad read(const QString &topic, PlayList &playList) override;
  static PlayLoad readFrom(QIODevice &file, PlayList &playList);

 private:
  QString m_path;
};

class ClfReader : public PlayFileReader {
  Q_DECLARE_TR_FUNCTIONS(ClfReader)

 public:
  PlayLoad open(const QString &path) override;
  PlayLoad read(const QString &topic, PlayList &playList) override;
  static QString reason(const StreamFilePair &streams);

 private:
  StreamFilePair m_streams;
};

// The stop before a scan the play list has no room for.
PlayLoad noRoomAt(const QString &where, const PlayList &playList) {
  return PlayLoad::stopped({where, PlayDamage::playListFull(playList.memoryLimit()), playList.size()});
}

// Opened for reading as the reader reads it: CannotOpen with the system's reason otherwise.
PlayLoad openable(const QString &path, QIODevice::OpenMode mode) {
  // The opening is only tried: this local QFile closes again on return, and read() opens the file
  // for itself.
  QFile file(path);
  if (file.open(mode)) return {};
  PlayLoad load;
  load.error = PlayLoad::CannotOpen;
  load.message = file.errorString();
  return load;
}

QString RecordingReader::reason(const kvbag::FrameDamage &damage) {
  switch (damage.kind) {
    case kvbag::FrameDamage::Size:
      return tr("帧长度不合理（记录 %1 字节，压缩数据 %2 字节）")
          .arg(damage.recordBytes)
          .arg(damage.compressedBytes);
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

QString ClfReader::reason(const StreamFilePair &streams) {
  switch (streams.stop) {
    case StreamFilePair::Stop::OtherRecord:
      return tr("“%1”不是 FLASER 记录").arg(QString::fromStdString(streams.stopKeyword.substr(0, 32)));
    case StreamFilePair::Stop::BadCount:
      return tr("FLASER 记录的点数无法读取");
    case StreamFilePair::Stop::TooManyPoints:
      return tr("FLASER 记录的 %1 个点超过了一帧扫描最多的 %2 个点")
          .arg(streams.stopCount)
          .arg(kvbag::kMaxPoints);
    case StreamFilePair::Stop::BadNumber:
      return tr("数值无法读取");
    case StreamFilePair::Stop::CutShort:
      return tr("文件在记录内结束（文件不完整）");
    case StreamFilePair::Stop::ReadError:
      return tr("读取出错");
    case StreamFilePair::Stop::End:
      break;
  }
  return QString();
}

}  // namespace

QString PlayDamage::stopLine() const {
  if (where.isEmpty()) return tr("读取播放文件时出错：%1").arg(why);
  return tr("播放文件在%1停止读取：%2").arg(where, why);
}

QString PlayDamage::text() const { return stopLine() + QLatin1Char('\n') + tr("此前的 %n 帧扫描已载入。", nullptr, scansKept); }

QString PlayDamage::atByte(int64_t offset) { return tr("第 %1 字节处").arg(offset); }

QString PlayDamage::inChunk(int64_t chunkOffset, int64_t offset) {
  return tr("第 %1 字节处的数据块内第 %2 字节处").arg(chunkOffset).arg(offset);
}

QString PlayDamage::atFrame(int frame, int64_t offset) { return tr("第 %1 帧（第 %2 字节处）").arg(frame).arg(offset); }

QString PlayDamage::playListFull(size_t limitBytes) {
  // The shift divides by 1048576 and rounds down: 1610612736 bytes are told as 1536 MB.
  return tr("播放列表所需的内存将超过 %1 MB").arg(qulonglong(limitBytes >> 20));
}

PlayDamage PlayDamage::ofFailure(const std::exception &error, int scansKept) {
  // The pointer form of dynamic_cast gives null for another exception type instead of throwing, so
  // such an error falls through to its what() text. The empty place makes stopLine() choose the
  // wording without one.
  if (const auto *full = dynamic_cast<const PlayListFull *>(&error)) return {QString(), playListFull(full->limitBytes()), scansKept};
  return {QString(), QString::fromLocal8Bit(error.what()), scansKept};
}

QString PlayDamage::boxTitle(PlayFileKind kind) {
  switch (kind) {
    case PlayFileKind::Clf:
      return tr("读取 CLF 文件出错");
    case PlayFileKind::RosBag:
      return tr("打开数据包错误");
    case PlayFileKind::DebugText:
      return tr("读取调试文件出错");
    case PlayFileKind::Recording:
      break;
  }
  return tr("读取记录文件出错");
}

QString PlayLoad::text() const {
  // Only leftOut and a Damaged stop are put into words here; for the other errors a caller has to
  // look at 'error' and 'message'.
  QStringList lines = leftOut;
  if (error == Damaged) lines << damage.text();
  return lines.join(QLatin1Char('\n'));
}

PlayLoad PlayLoad::stopped(const PlayDamage &damage) {
  PlayLoad load;
  load.error = Damaged;
  load.damage = damage;
  return load;
}

PlayFileKind playFileKindOf(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("clf")) return PlayFileKind::Clf;
  if (suffix == QLatin1String("bag")) return PlayFileKind::RosBag;
  if (suffix == QLatin1String("txt")) return PlayFileKind::DebugText;
  return PlayFileKind::Recording;
}

std::unique_ptr<PlayFileReader> playFileReader(PlayFileKind kind) {
  switch (kind) {
    case PlayFileKind::Clf:
      return std::make_unique<ClfReader>();
    case PlayFileKind::RosBag:
      return std::make_unique<RosBagReader>();
    case PlayFileKind::DebugText:
      return std::make_unique<DebugTextReader>();
    case PlayFileKind::Recording:
      break;
  }
  return std::make_unique<RecordingReader>();
}

PlayLoad readPlayFile(PlayFileReader &reader, const QString &path, PlayList &playList) {
  const PlayLoad opened = reader.open(path);
  if (!opened.ok()) return opened;
  // value(0) gives an empty string when no topics are offered, where indexing would run past the
  // list. The recording, debug text and CLF readers ignore the name.
  return reader.read(reader.topics().value(0), playList);
}

PlayLoad readRecording(const QString &path, PlayList &playList, DataHeader &header) {
  RecordingReader reader;
  const PlayLoad load = readPlayFile(reader, path, playList);
  // read() sets the header once the file is open; after a failed open the optional is empty and
  // the caller's 'header' keeps what it held.
  if (load.header) header = *load.header;
  return load;
}

PlayLoad readDebugText(QIODevice &file, PlayList &playList) { return DebugTextReader::readFrom(file, playList); }

PlayLoad RecordingReader::open(const QString &path) {
  m_path = path;
  return openable(path, QIODevice::ReadOnly);
}

PlayLoad RecordingReader::read(const QString &, PlayList &playList) {
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly)) return openable(m_path, QIODevice::ReadOnly);
  playList.clear();
  PlayLoad load;
  DataHeader header;
  if (kvbag::readHeader(header, &file)) {
    // The frames read ahead of the one handed out hold room for their points beside the list:
    // a few megabytes at the most.
    kvbag::FrameReader frames(&file, &playList);
    kvbag::FrameReader::Placed scan;
    // A damaged frame has closed the file and been logged; the frames before it stay.
    while (frames.next(scan)) {
      if (!playList.fits(1, scan.count)) {
        // The list was emptied above and takes one scan per frame, so its size plus 1 numbers the
        // frame in hand: with 41 kept, this is frame 42.
        load = noRoomAt(PlayDamage::atFrame(playList.size() + 1, scan.offset), playList);
        break;
      }
      if (header.kind == 1) scan_conversion::copyProtocol1DebugView(scan.fields->debug);
      playList.appendAllocated(*scan.fields, scan.points, scan.count);
    }
    const kvbag::FrameDamage &damage = frames.damage();
    // A no-room stop has already made 'load' not ok and stands; frame damage is reported only when
    // the loop ended by itself.
    if (load.ok() && damage.kind != kvbag::FrameDamage::None)
      load = PlayLoad::stopped(
          {PlayDamage::atFrame(playList.size() + 1, damage.offset), reason(damage), playList.size()});
  }
  file.close();
  load.header = header;
  return load;
}

PlayLoad DebugTextReader::open(const QString &path) {
  m_path = path;
  return openable(path, QIODevice::ReadOnly | QIODevice::Text);
}

PlayLoad DebugTextReader::read(const QString &, PlayList &playList) {
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return openable(m_path, QIODevice::ReadOnly | QIODevice::Text);
  const PlayLoad load = readFrom(file, playList);
  file.close();
  return load;
}

// Static and in need of nothing but an open device, so that read() and readDebugText() share it.
// One scan is gathered at a time, and the module set by a type line stays in force over the
// following scans until another sets it.
PlayLoad DebugTextReader::readFrom(QIODevice &file, PlayList &playList) {
  playList.clear();
  LaserScan scan;
  scan.points.reserve(kDebugTextScanPoints);
  qint64 counted = 0;  // the bytes of the lines read, for a sequential device, which has no position
  while (!file.atEnd()) {
    const qint64 lineAt = file.isSequential() ? counted : file.pos();
    QByteArray bytes = file.readLine();
    // Every line read holds at least its end: nothing at all is a read error, which would
    // otherwise be met again and again.
    if (bytes.isEmpty())
      return PlayLoad::stopped({PlayDamage::atByte(lineAt), tr("读取出错：%1").arg(file.errorString()), playList.size()});
    counted += bytes.size();
    const int nul = bytes.indexOf('\0');
    // The text ends at the first NUL. The count above has already taken the whole line, so later
    // offsets still follow the device.
    if (nul >= 0) bytes.truncate(nul);
    const QString line = QString::fromLatin1(bytes).trimmed();
    if (line.isEmpty()) continue;
    // Tested before "type:", so a line holding both is a point line. A malformed point line still
    // adds a default point and counts toward the 160.
    if (line.contains(QLatin1String("i:"))) {
      scan.points.push_back(debugTextPoint(line));
      if (int(scan.points.size()) == kDebugTextScanPoints) {
        if (!playList.fits(1, scan.points.size())) return noRoomAt(PlayDamage::atByte(lineAt), playList);
        scan.pointCount = kDebugTextScanPoints;
        // The module carries over to the next scan, the stamp does not: a fresh LaserScan replaces
        // the moved-from one, whose contents cannot be relied on.
        const uint8_t module = scan.moduleIndex;
        playList.append(std::move(scan));
        scan = LaserScan();
        scan.moduleIndex = module;
        scan.points.reserve(kDebugTextScanPoints);
      }
    } else if (line.contains(QLatin1String("type:"))) {
      // Acts on the whole scan in hand: a type line met after 100 points also covers those 100.
      applyTypeLine(line, scan);
    }
  }
  return {};
}

PlayLoad ClfReader::open(const QString &path) {
  if (m_streams.input.is_open()) m_streams.input.close();
  m_streams.input.open(path.toUtf8().constData(), std::ios::in);
  m_streams.input.clear();
  if (m_streams.input.is_open()) return {};
  std::fprintf(stderr, "Error: cannot open file %s", path.toUtf8().constData());
  PlayLoad load;
  load.error = PlayLoad::CannotOpen;
  return load;
}

PlayLoad ClfReader::read(const QString &, PlayList &playList) {
  // The stream is closed at the end of each read, so open() must come before every call: a second
  // read() in a row gives CannotOpen and leaves the list alone.
  if (!m_streams.input.is_open()) {
    PlayLoad load;
    load.error = PlayLoad::CannotOpen;
    return load;
  }
  playList.clear();
  LaserScan scan;
  PlayLoad load;
  while (m_streams.readScan(scan)) {
    if (!playList.fits(1, scan.points.size())) {
      load = noRoomAt(PlayDamage::atByte(m_streams.recordOffset), playList);
      break;
    }
    // Appended without a move, as readScan() is given this same object for the next record.
    playList.append(scan);
  }
  // The loop also ends on a normal end of file, and only 'stop' tells that from damage. After a
  // no-room stop 'load' is not ok, and that stop is kept.
  if (load.ok() && m_streams.stop != StreamFilePair::Stop::End)
    load = PlayLoad::stopped({PlayDamage::atByte(m_streams.stopOffset), reason(m_streams), playList.size()});
  m_streams.input.close();
  return load;
}
