#pragma once
// The recorder's file handling: opens a ".kvbag" recording, writes its header and then one frame
// per live scan, and stops at the first frame the file cannot take. The file object belongs to
// the caller (the main window keeps one for its whole life and reopens it for every recording);
// the recorder drives it.
//
// Threads. start(), append(), stop() and the queries are called on one thread (the GUI thread).
// Compressing a frame of thousands of points takes milliseconds, so append() only queues a copy
// of the scan; a writer thread of the recorder's own encodes, compresses and writes the frames
// in order. While a recording is open the file belongs to that thread; start() and stop() touch
// it only while the writer is not running. A write the file refuses is reported by the next
// append() (or by stop()), with the file cut back to its last whole frame.

#include "kvbag_format.h"

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class QFile;

class ScanRecorder {
 public:
  explicit ScanRecorder(QFile &file);
  ~ScanRecorder();
  ScanRecorder(const ScanRecorder &) = delete;
  ScanRecorder &operator=(const ScanRecorder &) = delete;

  // The name a new recording is offered under: the start time as "yyyy-MM-ddThh-mm-ss-zzz"
  // (24-hour clock, milliseconds last) followed by ".kvbag".
  static QString proposedFileName(const QDateTime &startLocal);
  // The header's start time: the start in milliseconds since 1970-01-01 UTC, in nanoseconds.
  static uint64_t startTimeNs(const QDateTime &start);

  enum class Start { Started, OpenFailed, WriteFailed };
  // Stops a recording still open, then opens 'path' write-only (an existing file is truncated),
  // completes 'header' with the kind and the start time and writes it. On failure the file is
  // closed again, and removed when the header could not be written (a full disk); errorText()
  // says why, in the system's words.
  Start start(const QString &path, DataHeader &header, uint8_t kind, const QDateTime &startTime);

  // Queues one frame while recording. False when the file refused an earlier frame: the
  // recording is then closed, holding every whole frame before that one, and errorText() says
  // why. Does nothing (true) while not recording.
  bool append(const LaserScan &scan);

  // Writes what is still queued and closes the file. False when a frame could not be written;
  // true when nothing was recording.
  bool stop();
  bool isRecording() const { return m_recording; }
  QString errorText() const { return m_error; }

 private:
  void writeFrames();
  // Ends the writer after the queued frames; returns whether every frame was written.
  bool finishWriter();

  QFile &m_file;
  QString m_error;
  bool m_recording = false;

  // Shared with the writer thread, under m_mutex.
  std::mutex m_mutex;
  std::condition_variable m_wake;  // a frame queued or the end asked for
  std::condition_variable m_room;  // the queue went below its limit
  std::deque<LaserScan> m_queue;
  bool m_finish = false;
  bool m_failed = false;
  QString m_writeError;

  std::thread m_writer;
};
