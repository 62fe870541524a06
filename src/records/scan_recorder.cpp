#include "scan_recorder.h"

#include <QFile>

namespace {
// Frames that may wait for the writer. A medium slower than the scans makes append() wait for
// room rather than let the queue grow without end.
constexpr size_t kMaxQueuedFrames = 64;
}  // namespace

ScanRecorder::ScanRecorder(QFile &file) : m_file(file) {}

ScanRecorder::~ScanRecorder() { stop(); }

QString ScanRecorder::proposedFileName(const QDateTime &startLocal) {
  return startLocal.toString(QStringLiteral("yyyy-MM-ddThh-mm-ss-zzz")) + QStringLiteral(".kvbag");
}

uint64_t ScanRecorder::startTimeNs(const QDateTime &start) {
  return uint64_t(start.toMSecsSinceEpoch()) * 1000000ull;
}

ScanRecorder::Start ScanRecorder::start(const QString &path, DataHeader &header, uint8_t kind,
                                        const QDateTime &startTime) {
  stop();
  m_error.clear();
  if (m_file.isOpen()) m_file.close();
  m_file.setFileName(path);
  // Unbuffered, so that a write the medium refuses fails at its own frame and not at a later
  // flush, when frames before it would be lost with it.
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    m_error = m_file.errorString();
    return Start::OpenFailed;
  }
  header.kind = kind;
  header.startTimeNs = startTimeNs(startTime);
  if (!kvbag::writeHeader(header, &m_file, &m_error)) {
    // Without its header the file is no recording: nothing is left under its name.
    m_file.close();
    m_file.remove();
    return Start::WriteFailed;
  }
  m_finish = false;
  m_failed = false;
  m_writeError.clear();
  m_recording = true;
  m_writer = std::thread([this] { writeFrames(); });
  return Start::Started;
}

bool ScanRecorder::append(const LaserScan &scan) {
  if (!m_recording) return true;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_failed) {
      m_room.wait(lock, [this] { return m_queue.size() < kMaxQueuedFrames || m_failed; });
      if (!m_failed) {
        m_queue.push_back(scan);
        m_wake.notify_one();
        return true;
      }
    }
  }
  stop();
  return false;
}

bool ScanRecorder::stop() {
  if (!m_recording) return true;
  m_recording = false;
  const bool allWritten = finishWriter();
  if (!allWritten) m_error = m_writeError;
  m_file.close();
  return allWritten;
}

bool ScanRecorder::finishWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finish = true;
    m_wake.notify_one();
  }
  if (m_writer.joinable()) m_writer.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.clear();
  return !m_failed;
}

void ScanRecorder::writeFrames() {
  for (;;) {
    LaserScan scan;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return !m_queue.empty() || m_finish; });
      // Queued frames are written before the end is honoured.
      if (m_queue.empty()) return;
      scan = std::move(m_queue.front());
      m_queue.pop_front();
      m_room.notify_one();
    }
    QString reason;
    if (kvbag::writeMessage(scan, &m_file, &reason) == kvbag::FrameWrite::WriteFailed) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_failed = true;
      m_writeError = reason;
      m_queue.clear();
      m_room.notify_one();
      return;
    }
  }
}
