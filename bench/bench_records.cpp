// The recording format on the GUI thread: frames written and read per second at the RV7 packet
// size (160 points) and at the largest scan the views show (7200), the MB/s of reading a whole
// recording, and what one live scan costs the recorder (encode, compress, write) at 7200 points.
#include "kvbag_format.h"
#include "records_scenes.h"
#include "scan_recorder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

void BM_WriteMessage(benchmark::State &state) {
  const LaserScan scan = bench_scenes::hallScan(int(state.range(0)));
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("w.kvbag")));
  file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  for (auto _ : state) {
    if (kvbag::writeMessage(scan, &file) != kvbag::FrameWrite::Written) state.SkipWithError("write failed");
    if (file.pos() > (64 << 20)) file.resize(0), file.seek(0);
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteMessage)->Arg(160)->Arg(7200);

// A recording of 'frames' frames of n points each; returns its path.
QString writeRecording(const QTemporaryDir &dir, int n, int frames) {
  const QString path = dir.filePath(QStringLiteral("r%1.kvbag").arg(n));
  QFile file(path);
  ScanRecorder recorder(file);
  DataHeader header;
  recorder.start(path, header, 0, QDateTime::currentDateTime());
  for (int i = 0; i < frames; ++i) recorder.append(bench_scenes::hallScan(n, uint32_t(i % 64)));
  recorder.stop();
  return path;
}

void BM_ReadMessage(benchmark::State &state) {
  const int n = int(state.range(0));
  QTemporaryDir dir;
  const int frames = n > 1000 ? 200 : 4000;
  const QString path = writeRecording(dir, n, frames);
  QFile file(path);
  DataHeader header;
  LaserScan scan;
  int64_t read = 0;
  for (auto _ : state) {
    if (!file.isOpen() || file.atEnd()) {
      file.close();
      file.open(QIODevice::ReadOnly);
      kvbag::readHeader(header, &file);
    }
    if (!kvbag::readMessage(scan, &file)) state.SkipWithError("read failed");
    ++read;
  }
  state.counters["frames/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMessage)->Arg(160)->Arg(7200);

void BM_ReadWholeRecording(benchmark::State &state) {
  const int n = int(state.range(0));
  QTemporaryDir dir;
  const QString path = writeRecording(dir, n, n > 1000 ? 300 : 10000);
  const qint64 bytes = QFile(path).size();
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    DataHeader header;
    kvbag::readHeader(header, &file);
    int frames = 0;
    while (!file.atEnd()) {
      LaserScan scan;
      if (!kvbag::readMessage(scan, &file)) break;
      ++frames;
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadWholeRecording)->Arg(160)->Arg(7200)->Unit(benchmark::kMillisecond);

// What the scan handler pays per live scan while recording (goal: under 0.5 ms at 7200 points).
// Scans arrive 10 ms apart, faster than any lidar of that size sends them; the writer thread's
// compression runs in the pauses, as it does behind a real acquisition.
void BM_RecorderPerLiveScan(benchmark::State &state) {
  const int n = int(state.range(0));
  LaserScan scans[8];
  for (int i = 0; i < 8; ++i) scans[i] = bench_scenes::hallScan(n, uint32_t(i));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("live.kvbag"));
  QFile file(path);
  ScanRecorder recorder(file);
  DataHeader header;
  recorder.start(path, header, 0, QDateTime::currentDateTime());
  int i = 0;
  for (auto _ : state) {
    if (!recorder.append(scans[i++ & 7])) state.SkipWithError("append failed");
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.ResumeTiming();
  }
  if (!recorder.stop()) state.SkipWithError("recording failed");
}
BENCHMARK(BM_RecorderPerLiveScan)->Arg(160)->Arg(7200)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
