#pragma once
// The readers that load a whole file into the play list: the program's own recordings
// (".kvbag"), CLF logs (".clf"), ROS 1 bags (".bag") and the devices' debug text (".txt"). All
// four have one shape (PlayFileReader): open the file, offer what it holds to play (a bag's
// LaserScan topics; the other files hold one stream of scans), read one of them into the play
// list. read() empties the play list once its file is open and then appends the scans in reading
// order; a reader that fails before that leaves the list as it was. Scans start as a default
// LaserScan and get only the fields their format carries; a range that is not a finite number
// becomes 0, the mark of an invalid point, so no consumer meets NaN or infinity.
//
// A file that stops part way keeps the scans before the stop, and its PlayLoad says where and
// why it stopped and how many scans were kept (PlayDamage), in words made in one place for every
// reader and for the caller, whose catch of a reader stopped by the system says the same. A file
// whose scans would take the play list past its memory limit (PlayList::fits) stops before the
// first scan that does not fit, as at a damage.

#include "kvbag_format.h"
#include "play_list.h"
#include "scan_records.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class RosBagFile;
struct RosBagPass;

enum class PlayFileKind { Recording, Clf, RosBag, DebugText };
// By the file name's suffix, in any case: ".clf", ".bag", ".txt"; anything else is a recording.
PlayFileKind playFileKindOf(const QString &path);

// Where and why a file's reading stopped before its end, and how many scans it gave before.
struct PlayDamage {
  Q_DECLARE_TR_FUNCTIONS(PlayDamage)

 public:
  QString where;  // atByte, inChunk or atFrame; empty when the system stopped the reading (no memory, no thread)
  QString why;
  int scansKept = 0;

  // Where and why, in one line.
  QString stopLine() const;
  // The stop line and, on a line of its own, the scans kept.
  QString text() const;

  // The places, as the stop line puts them after its "at".
  static QString atByte(int64_t offset);
  // A record inside a chunk: the chunk's offset in the file, the record's in the chunk's bytes.
  static QString inChunk(int64_t chunkOffset, int64_t offset);
  // A recording's frame, counted from 1, and its offset in the file.
  static QString atFrame(int frame, int64_t offset);

  // Why: the next scan would take the play list past its limit.
  static QString playListFull(size_t limitBytes);
  // What stopped a reader that threw (the system refused memory or a thread, or the list was
  // full), with no place.
  static PlayDamage ofFailure(const std::exception &error, int scansKept);
  // The title of the box that tells a stop in a file of this kind.
  static QString boxTitle(PlayFileKind kind);
};

struct PlayLoad {
  enum Error {
    None,
    CannotOpen,    // the file could not be opened; message: the system's reason
    BagError,      // the bag cannot be played: message says why (not a bag, its header damaged, ...)
    NoLaserTopic,  // a bag without sensor_msgs/LaserScan messages
    Damaged,       // the reading stopped part way: the scans before are in the play list; see damage
  };
  Error error = None;
  QString message;
  PlayDamage damage;
  // What was left out without stopping the reading (a bag's scans of too many points), a line each.
  QStringList leftOut;
  // A recording's header, as read before its frames (whether or not it read whole).
  std::optional<DataHeader> header;

  bool ok() const { return error == None; }
  // The play list holds what the file gave, perhaps less than all of it (Damaged).
  bool loaded() const { return error == None || error == Damaged; }
  // What the user is told of a read that did not give the whole file: what was left out, then
  // where and why it stopped with the scans kept. Empty when the whole file was read.
  QString text() const;
  static PlayLoad stopped(const PlayDamage &damage);
};

class PlayFileReader {
 public:
  virtual ~PlayFileReader() = default;
  // CannotOpen, or for a bag BagError or NoLaserTopic (the reader is then closed).
  virtual PlayLoad open(const QString &path) = 0;
  // What the file offers to play when it holds more than one stream of scans (a bag's LaserScan
  // topics, by connection id, each once); empty otherwise.
  virtual QStringList topics() const { return {}; }
  // Reads the file, or the topic chosen of those offered, into the play list.
  virtual PlayLoad read(const QString &topic, PlayList &playList) = 0;
};

// The reader of a file of 'kind', which holds whatever the reading needs:
// - a recording: its header comes back in the PlayLoad; a damaged frame ends the loading there
//   (logged, and Damaged at the frame and its offset), the frames before it stay. For header
//   kind 1 every scan's debug bytes are copied into the protocol-1 positions, as the lidar link
//   does for live scans of such devices;
// - CLF, read through a StreamFilePair of its own: "FLASER n (angle range intensity)×n stamp"
//   records until the first one that is not. A record whose numbers do not all read (its count
//   too, which then reads as 0) keeps its n points, the values not read 0, and ends the loading.
//   Anything but the end of the file ending the records (another keyword, a number that does not
//   read, a negative count or one beyond what a scan can hold, a file cut inside a record) is
//   Damaged, at its byte offset; the records before stay;
// - debug text (readDebugText);
// - a ROS bag (RosBagReader).
std::unique_ptr<PlayFileReader> playFileReader(PlayFileKind kind);
// Opens the file and reads it (a bag: its first topic) into the play list, as a caller that
// offers no choice does.
PlayLoad readPlayFile(PlayFileReader &reader, const QString &path, PlayList &playList);
// A recording so read, its header into 'header'.
PlayLoad readRecording(const QString &path, PlayList &playList, DataHeader &header);

// Debug text, from a device opened for reading as text: point lines ("i:" anywhere; six
// comma-separated fields, the fifth "x:<mm>", the sixth "x:<degrees>") gathered 160 to a scan,
// and type lines ("type:<module number>,t:<stamp>") that set the module (the number less one, as
// a byte) and the stamp (a signed 32-bit number, widened) of the scan being gathered. A last scan
// of fewer than 160 points is dropped; lines of any other shape are ignored. A read error ends
// the loading (Damaged).
PlayLoad readDebugText(QIODevice &file, PlayList &playList);

// A ROS 1 bag (format 2.0): open() lists the topics whose data type is sensor_msgs/LaserScan;
// read() loads one of them. The messages taken are those of the topic whose connection carries
// the standard LaserScan definition (its MD5 sum). A damaged bag ends the reading at the damage;
// the scans before it stay. A scan of more points than a scan can hold (7200) is refused, and
// said once for the file. The chunks are read as streams, the memory the reading takes following
// the scans it keeps; how much a read may unpack in all is bounded by what the file's size and
// the points of the scans it keeps account for. A bag never closed names its connections only
// inside its chunks: it is read whole, every LaserScan topic at once, under the play list's
// memory limit for them all, by open() (which hands out the topic chosen at the first read, when
// its list has the same limit) and by each read after.
class RosBagReader : public PlayFileReader {
  Q_DECLARE_TR_FUNCTIONS(RosBagReader)

 public:
  RosBagReader();
  ~RosBagReader() override;
  RosBagReader(const RosBagReader &) = delete;
  RosBagReader &operator=(const RosBagReader &) = delete;

  // BagError with a message (a file that cannot be opened, is no bag of format 2.0, has a
  // damaged bag header or, never closed, is damaged before any LaserScan connection), or
  // NoLaserTopic.
  PlayLoad open(const QString &path) override;
  QStringList topics() const override { return m_topics; }
  // The messages of 'topic' in time order (messages of the same time in file order).
  PlayLoad read(const QString &topic, PlayList &playList) override;
  void close();

 private:
  std::unique_ptr<RosBagFile> m_bag;
  std::unique_ptr<RosBagPass> m_preread;  // a bag never closed, read at open for all its topics
  QStringList m_topics;
};

// Appends the scan of one serialised sensor_msgs/LaserScan message (as a bag holds it): false,
// the list untouched, when a length in it runs past the message's bytes, it has more ranges than
// a scan can hold (7200) or the list has no room for it.
bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList);
