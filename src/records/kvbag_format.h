#pragma once
// The program's own recording file (".kvbag"): a 30-byte little-endian header, then one frame per
// recorded scan until the end of the file. A frame is the length of the scan record (R), the
// length of its zlib-compressed form (C), both little-endian 32-bit, and the C compressed bytes.
// The scan record itself is big-endian: marker, stamp, count, points, geometry, debug bytes 0..11
// and 13, frequency, sample rate, intensity bits. There is no signature and no frame count.
//
// Every operation works on a QFile owned by the caller and used by one thread at a time. Failures are logged on
// the error logger; a reader closes the file on its first failure.

#include "scan_records.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class PlayList;
class QFile;

// The recording's header as held in memory.
struct DataHeader {
  device_info info;          // the identity exactly as the device sent it (20 packed bytes)
  int16_t frequency = 0;     // scan frequency in tenths of a hertz
  uint8_t kind = 0;          // the model's protocol version; only its two low bits are stored
  uint64_t startTimeNs = 0;  // since 1970-01-01 UTC; only its low 62 bits are stored
};

// Store or load a 32-bit value most significant byte first at buffer[position]. Return 4, or -1
// without touching anything when fewer than 4 bytes remain.
int writeBigEndian32(uint8_t *buffer, int position, int remaining, uint32_t value);
int readBigEndian32(const uint8_t *buffer, int position, int remaining, uint32_t &value);

// The range as played: a value that is not a finite number becomes 0, the mark of an invalid
// point, so no consumer of a play list meets NaN or infinity.
inline float playableRange(float rangeM) { return std::isfinite(rangeM) ? rangeM : 0.f; }

namespace kvbag {

constexpr int kHeaderSize = 30;
constexpr uint64_t kRecordMarker = 0x8DD6384072AD99D4ull;
constexpr int kRecordBaseSize = 74;  // a record without points
constexpr int kPointSize = 12;       // angle, range, intensity as single-precision bit patterns
// The scan handler shows (and so records) at most this many points; a frame claiming more was
// not written by this program and is refused before anything is allocated for it.
constexpr int kMaxPoints = 7200;
constexpr uint32_t kMaxRecordSize = kRecordBaseSize + kPointSize * kMaxPoints;

// Why and where reading frames stopped before the end of the file.
struct FrameDamage {
  enum Kind {
    None,
    Size,     // R or C beyond any frame this program writes
    Read,     // the sizes cut short, or not one data byte could be read
    Inflate,  // the data does not inflate to at most R bytes
    Decode,   // no record marker, or a record too short for its fields
  };
  Kind kind = None;
  int64_t offset = -1;           // of the frame in the file
  uint32_t recordBytes = 0;      // Size
  uint32_t compressedBytes = 0;  // Size
  bool atEnd = false;            // Read: the file ended there (rather than a read error)
  bool noData = false;           // Read: the frame claims no data bytes at all
  std::string reason;            // Read: the file's error text
  int code = 0;                  // Inflate: zlib's code
};

// R for a scan of n points (74 for n below 1).
int recordSize(int pointCount);
// kind in bits 62..63, the start time in bits 0..61.
uint64_t headerWord(uint8_t kind, uint64_t startTimeNs);

// The scan record of a scan, R bytes. Its count is the number of points in the scan's list (the
// same as its point count for every scan the lidar link builds), so a record always describes
// exactly the points it carries.
void encodeRecord(const LaserScan &scan, std::vector<uint8_t> &record);

// Writes the 30 header bytes when the file is open; false when it is open and a write failed,
// with the system's reason in writeError when one is given.
bool writeHeader(const DataHeader &header, QFile *writer, QString *writeError = nullptr);
// Fills the header from the next 30 bytes (missing bytes read as zero). False when the file is
// not open or is at its end afterwards, so that no frame follows.
bool readHeader(DataHeader &header, QFile *reader);

enum class FrameWrite {
  Written,
  NotOpen,         // nothing done
  CompressFailed,  // logged; nothing written, the next scan is tried normally
  WriteFailed,     // the file could not take the frame; what was written of it has been cut off
};
// Appends one frame. A frame is written whole or not at all: after a failed write the file is
// cut back to its last whole frame, so it stays readable up to there, and writeError (when
// given) holds the system's reason ("No space left on device").
FrameWrite writeMessage(const LaserScan &scan, QFile *writer, QString *writeError = nullptr);
// Reads the next frame into 'scan' (fields the record does not carry keep their values). On any
// failure the file is closed, the reason logged, and the result is false.
bool readMessage(LaserScan &scan, QFile *reader);

// Reads the frames that follow a header, in file order, as readMessage() one after another
// would: the same scans, the same log line for the first damaged frame, the file closed there.
// Inflating and decoding, most of what loading costs, run ahead on a few worker threads (and on
// the caller's, instead of waiting for them); the file is read on the caller's thread only, a
// bounded number of bytes ahead of the scan handed out, so a large recording is never held
// twice. A damaged frame stops everything after it,
// also frames a worker has already decoded. Used from one thread.
class FrameReader {
 public:
  // Bytes count a frame's compressed bytes and the record bytes (R) they inflate to, so that
  // neither the file's bytes nor the scans waiting to be handed out exceed the bound.
  struct Pace {
    int workers;        // threads that inflate; 0 does everything on the caller's thread
    size_t batchBytes;  // handed to a worker at a time (at least one frame)
    size_t bytesAhead;  // read ahead of the scan handed out, at most
  };
  // One worker per processor this process may run on but the one the calling thread takes, as
  // it decodes too while it waits (at most 8 workers; one processor decodes on the caller's
  // thread alone), 256 KiB batches, 4 MiB ahead: enough to keep every worker busy, few enough
  // that the buffers stay in the cache.
  static Pace defaultPace();

  // With a play list, which must outlive the reader, the workers write each scan's points
  // straight into the list's blocks (PlayList::allocatePoints), so that the first touch of that
  // fresh memory runs on them along with the inflating and decoding, and nothing is copied:
  // append the scans handed out with PlayList::appendAllocated. Frames decoded behind a damaged
  // one leave their room unused in the list (bytesAhead at the most). Without a list, each scan
  // holds its own points.
  FrameReader(QFile *reader, PlayList *placeIn, const Pace &pace = defaultPace());
  ~FrameReader();
  FrameReader(const FrameReader &) = delete;
  FrameReader &operator=(const FrameReader &) = delete;

  // The next frame's scan, built on a default LaserScan: 'fields' is valid until the next call
  // (with a play list its point list is empty), 'points' as long as the list (without one, they
  // are the scan's own). False at the end of the file, when the file is not open, and at the
  // first damaged frame (the file then closed, the reason logged).
  struct Placed {
    LaserScan *fields;
    ScanPoint *points;
    size_t count;
    int64_t offset;  // of the frame in the file
  };
  bool next(Placed &placed);
  // After next() returned false: the damaged frame that ended the reading (kind None at the end
  // of the file).
  const FrameDamage &damage() const { return m_damage; }

 private:
  struct Batch;
  struct Workers;
  void readAhead();
  Batch *nextFrame();
  std::unique_ptr<Batch> walkBatch();
  void hand(Batch *batch);

  QFile *m_reader;
  PlayList *m_list = nullptr;
  Pace m_pace;
  std::deque<std::unique_ptr<Batch>> m_batches;  // read, in file order; the front one is being handed out
  std::vector<std::unique_ptr<uint8_t[]>> m_spareBuffers;
  size_t m_bytesAhead = 0;
  bool m_walked = false;  // the end of the file, or a frame that could not be read, was met
  bool m_failed = false;
  FrameDamage m_damage;
  std::unique_ptr<Workers> m_workers;
};

}  // namespace kvbag
