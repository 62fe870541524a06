#pragma once
// ROS 1 bag files, format 2.0: the magic line "#ROSBAG V2.0\n", then records back to back. A
// record is a header (a run of "name=value" fields, each with its length first) and data, each
// with a little-endian 32-bit length first; the header's "op" field tells the record's kind.
// Chunk records hold connection and message records, as they are or compressed (bz2, lz4);
// after the chunks, at the bag header's index_pos, come the connection records again and the
// chunk infos.
//
// Every length is checked against what is left of the record or file that holds it before
// anything is read or allocated, so a damaged or hostile file ends the reading with a damage
// report and never makes the reader run past a buffer or ask for gigabytes. Chunks are read in
// file order, whatever the index says, so a bag that was never closed (a recording cut short:
// no index, its last chunk open or cut) reads up to its last whole message. Such a bag's
// connections are known only from the records themselves: the walks hand them to the caller as
// they meet them, so that one pass over the chunks gathers them and reads the messages.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct RosBagConnection {
  QString topic;
  QByteArray type;  // the message type, as "sensor_msgs/LaserScan"
  QByteArray md5sum;
};

// Where and why a reading stopped before the end.
struct RosBagDamage {
  enum Kind {
    None,
    PastEndOfFile,       // a record runs past the end of the file: cut short, or a lying length
    PastEndOfChunk,      // a record inside a chunk runs past the chunk's decompressed bytes
    BadHeader,           // a header field without '=', of the wrong width, or a required one missing
    BadChunk,            // the chunk's data do not decompress to the size its header gives
    UnknownCompression,  // 'detail' holds the name
    ChunkTooLarge,       // a decompressed size beyond any chunk a writer makes
    UnknownConnection,   // a message names no connection seen before it
    UnpackLimit,         // the chunks would unpack to far more than the file can account for
  };
  Kind kind = None;
  int64_t offset = -1;       // the record in the file (for a record inside a chunk: the chunk)
  int64_t chunkOffset = -1;  // inside a chunk: the record in the chunk's decompressed bytes
  QByteArray detail;
  bool isNone() const { return kind == None; }
};

struct RosBagMessage {
  const RosBagConnection *connection = nullptr;  // as the walk's lookup found it
  uint64_t timeNs = 0;  // the record's receipt time
  const uint8_t *data = nullptr;
  size_t size = 0;
  int64_t offset = -1;  // as in RosBagDamage
  int64_t chunkOffset = -1;
};

// A chunk record as the walk over the file finds it; its data are read by readChunk.
struct RosBagChunk {
  int64_t offset = 0;
  int64_t dataAt = 0;
  uint32_t dataLength = 0;
  uint32_t size = 0;  // decompressed
  QByteArray compression;
};

// What readChunk reads and unpacks into, reused from chunk to chunk; one per thread.
struct RosBagChunkBuffers {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> unpacked;
};

class RosBagFile {
 public:
  enum class OpenResult { Opened, CannotOpen, NotABag, Damaged };
  // Opens the file and reads its bag header. Damaged: see damage(); CannotOpen: errorString().
  OpenResult open(const QString &path);
  void close();
  QString errorString() const { return m_file.errorString(); }
  const RosBagDamage &damage() const { return m_damage; }
  int64_t size() const { return m_fileSize; }

  using Connections = std::map<uint32_t, RosBagConnection>;
  // True when the index section is sound: connections() then holds every connection of the bag,
  // and the walks pass over the connection records in the chunks. Settled by the first call.
  bool indexed();
  // The connections by id from the index section; empty without a sound index.
  const Connections &connections();
  // The messages of a connection as the index counts them (0 without a sound index): a hint
  // for the room to reserve, never a bound.
  uint64_t indexedMessages(uint32_t connection) const;

  using MessageHandler = std::function<bool(const RosBagMessage &)>;
  using ChunkHandler = std::function<bool(const RosBagChunk &)>;
  // A connection record met by a walk of a bag without a sound index (id, connection).
  using ConnectionHandler = std::function<void(uint32_t, const RosBagConnection &)>;
  // The connection a message names, as far as the caller knows it, or null.
  using ConnectionLookup = std::function<const RosBagConnection *(uint32_t)>;
  // The records in file order, from the first after the bag header up to the index section (or
  // the end of the file, without a sound index): each chunk goes to 'onChunk' unread, each
  // connection record outside any chunk to 'onConnection' (without a sound index only), each
  // message outside any chunk (a recording whose last chunk was never closed leaves its
  // messages after that chunk's header) to 'onMessage' with its connection from 'lookup'. A
  // handler returns false to stop. The result is the damage that stopped the walk, or None.
  RosBagDamage walkRecords(const ChunkHandler &onChunk, const ConnectionHandler &onConnection,
                           const ConnectionLookup &lookup, const MessageHandler &onMessage);
  // Reads and unpacks one chunk and hands its connection records (without a sound index) and
  // its messages in order to the handlers ('stopped' when one returned false). Several threads
  // may read chunks at once, each with its own buffers and handlers, once indexed() has been
  // called.
  RosBagDamage readChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers, const ConnectionHandler &onConnection,
                         const ConnectionLookup &lookup, const MessageHandler &onMessage, bool &stopped) const;

  // The largest decompressed chunk accepted (writers close a chunk at about 768 KiB, and a
  // chunk holds at least one message).
  static constexpr uint32_t kMaxChunkSize = 256u << 20;

 private:
  struct Header;
  using RecordHandler = std::function<RosBagDamage(const Header &, const uint8_t *, size_t, int64_t chunkOffset)>;
  bool readIndex();
  bool readAt(int64_t offset, void *out, size_t n) const;
  RosBagDamage readRecordHeader(int64_t at, Header &header, uint32_t &dataLength, int64_t &dataAt,
                                std::vector<uint8_t> &bytes) const;
  RosBagDamage unpackChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers, const RecordHandler &onRecord,
                           bool &stopped) const;
  static RosBagDamage message(const Header &header, const uint8_t *data, size_t size, int64_t offset,
                              int64_t chunkOffset, const ConnectionLookup &lookup, const MessageHandler &onMessage,
                              bool &stopped);
  static bool parseConnection(const Header &header, const uint8_t *data, size_t size, RosBagConnection &connection);

  QFile m_file;
  int64_t m_fileSize = 0;
  int64_t m_firstRecord = 0;  // after the bag header record
  int64_t m_recordsEnd = 0;   // index_pos with a sound index, else the end of the file
  uint64_t m_indexPos = 0;
  uint32_t m_connectionCount = 0;
  bool m_connectionsKnown = false;
  bool m_indexed = false;
  RosBagDamage m_damage;
  Connections m_connections;
  std::map<uint32_t, uint64_t> m_messageCounts;
  std::vector<uint8_t> m_header;  // a top-level record header, on the walking thread
  std::vector<uint8_t> m_data;    // a top-level record's data, on the walking thread
};
