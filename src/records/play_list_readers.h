#pragma once
// The readers that load a whole file into the play list: the program's own recordings
// (".kvbag"), CLF logs (".clf"), ROS 1 bags (".bag") and the devices' debug text (".txt").
// Each reader empties the play list once its file is open and then appends the scans in reading
// order; a reader that fails before that leaves the list as it was. Scans start as a default
// LaserScan and get only the fields their format carries; a range that is not a finite number
// becomes 0, the mark of an invalid point, so no consumer meets NaN or infinity.

#include "kvbag_format.h"
#include "play_list.h"
#include "scan_records.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

class RosBagFile;
struct RosBagPass;
class StreamFilePair;

enum class PlayFileKind { Recording, Clf, RosBag, DebugText };
// By the file name's suffix, in any case: ".clf", ".bag", ".txt"; anything else is a recording.
PlayFileKind playFileKindOf(const QString &path);

struct PlayLoad {
  enum Error {
    None,
    CannotOpen,    // the file could not be opened
    BagError,      // the bag could not be opened, or was damaged part way; see message
    NoLaserTopic,  // a bag without sensor_msgs/LaserScan messages
    Damaged,       // a recording, CLF or debug text file that stopped part way: the scans before
                   // the damage are in the play list; message says where, why and how many
  };
  Error error = None;
  QString message;
  bool ok() const { return error == None; }
  // The play list holds what the file gave, perhaps less than all of it (Damaged).
  bool loaded() const { return error == None || error == Damaged; }
};

// A recording: the header goes into 'header'; a damaged frame ends the loading there (logged,
// and Damaged with the frame's number, offset and reason), the frames before it stay. For header
// kind 1 every scan's debug bytes are copied into the protocol-1 positions, as the lidar link
// does for live scans of such devices.
PlayLoad readRecording(const QString &path, PlayList &playList, DataHeader &header);

// Debug text: point lines ("i:" anywhere; six comma-separated fields, the fifth "x:<mm>", the
// sixth "x:<degrees>") gathered 160 to a scan, and type lines ("type:<module number>,t:<stamp>")
// that set the module and stamp of the scan being gathered. A last scan of fewer than 160
// points is dropped; lines of any other shape are ignored. A read error ends the loading
// (Damaged).
PlayLoad readDebugText(const QString &path, PlayList &playList);
// The same from a device opened for reading as text.
PlayLoad readDebugText(QIODevice &file, PlayList &playList);

// CLF: "FLASER n (angle range intensity)×n stamp" records until the first one that is not.
// Anything but the end of the file ending the records (another keyword, a number that does not
// read, a file cut inside a record) is Damaged, with the byte offset; the records before stay.
PlayLoad readClf(const QString &path, StreamFilePair &streams, PlayList &playList);

// A ROS 1 bag (format 2.0), in two steps so that the caller can let the user pick a topic in
// between: open() lists the topics whose data type is sensor_msgs/LaserScan; read() loads one of
// them. The messages taken are those of the topic whose connection carries the standard
// LaserScan definition (its MD5 sum). A damaged bag ends the reading with a message that names
// the byte offset; the scans before the damage stay. A scan of more points than a scan can hold
// (7200) is refused, and said once for the file. A bag never closed names its connections only
// inside its chunks: open() then reads it whole, every LaserScan topic at once, and read()
// hands out the topic chosen.
class RosBagReader {
  Q_DECLARE_TR_FUNCTIONS(RosBagReader)

 public:
  RosBagReader();
  ~RosBagReader();
  RosBagReader(const RosBagReader &) = delete;
  RosBagReader &operator=(const RosBagReader &) = delete;

  // BagError with a message (a file that cannot be opened, is no bag of format 2.0, has a
  // damaged bag header or, never closed, is damaged before any LaserScan connection), or
  // NoLaserTopic (the bag is then closed).
  PlayLoad open(const QString &path);
  // By connection id, each once.
  QStringList laserTopics() const { return m_topics; }
  // The messages of 'topic' in time order (messages of the same time in file order). On damage
  // the scans read before it stay, and the result says where it was.
  PlayLoad read(const QString &topic, PlayList &playList);
  void close();

 private:
  std::unique_ptr<RosBagFile> m_bag;
  std::unique_ptr<RosBagPass> m_preread;  // a bag never closed, read at open for all its topics
  QStringList m_topics;
};

// Appends the scan of one serialised sensor_msgs/LaserScan message (as a bag holds it): false,
// the list untouched, when a length in it runs past the message's bytes or it has more ranges
// than a scan can hold (7200).
bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList);
