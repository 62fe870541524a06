#include "byte_compression.h"

#include <QDebug>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace {
constexpr int kChunkBytes = 32768;
constexpr int kGzipWindowBits = 15 + 16;  // 32 KiB window with the gzip wrapper
constexpr int kMemoryLevel = 8;

Bytef *bytesOf(const QByteArray &array) {
  // zlib takes non-const input pointers but never writes through next_in.
  return reinterpret_cast<Bytef *>(const_cast<char *>(array.constData()));
}

// Hands the whole input and the destination's whole capacity to the stream, steps it while it
// makes plain progress and shrinks the destination to what it produced.
template <class Step>
int runIntoCapacity(z_stream &stream, const QByteArray &source, QByteArray &destination, Step step) {
  stream.next_in = bytesOf(source);
  stream.avail_in = uInt(source.size());
  stream.next_out = reinterpret_cast<Bytef *>(destination.data());
  stream.avail_out = uInt(destination.size());
  int result = Z_OK;
  while (result == Z_OK) result = step(&stream);
  destination.resize(int(stream.total_out));
  return result;
}

}  // namespace

bool compressData(const QByteArray &source, QByteArray &destination, int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return true;
  const int result = runIntoCapacity(stream, source, destination, [](z_stream *s) { return deflate(s, Z_FINISH); });
  deflateEnd(&stream);
  return result != Z_STREAM_END;
}

bool uncompressData(const QByteArray &source, QByteArray &destination) {
  if (destination.isEmpty()) return true;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return true;
  const int result = runIntoCapacity(stream, source, destination, [](z_stream *s) { return inflate(s, Z_NO_FLUSH); });
  inflateEnd(&stream);
  return result != Z_STREAM_END;
}

// Feeds the source in chunks of at most kChunkBytes. For each chunk, step(stream, lastChunk) is
// called into a chunk-sized buffer, whose output is appended, again while the buffer comes back
// full. Returns the last zlib code, or the first one that 'failed' accepts. Ends at stream end.
template <class Step, class Failed>
int feedInChunks(z_stream &stream, const QByteArray &source, QByteArray &destination, Step step, Failed failed) {
  char out[kChunkBytes];
  int result = Z_OK;
  for (int offset = 0; offset < source.size() && result != Z_STREAM_END;) {
    const int chunk = std::min(kChunkBytes, source.size() - offset);
    const bool last = source.size() - offset <= kChunkBytes;
    stream.next_in = bytesOf(source) + offset;
    stream.avail_in = uInt(chunk);
    offset += chunk;
    do {
      stream.next_out = reinterpret_cast<Bytef *>(out);
      stream.avail_out = kChunkBytes;
      result = step(&stream, last);
      if (failed(result)) return result;
      destination.append(out, kChunkBytes - int(stream.avail_out));
    } while (stream.avail_out == 0);
  }
  return result;
}

bool gzipCompress(const QByteArray &source, QByteArray &destination, int level) {
  destination.clear();
  if (source.isEmpty()) return true;
  level = std::min(std::max(level, -1), 9);
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  const int result = feedInChunks(
      stream, source, destination, [](z_stream *s, bool last) { return deflate(s, last ? Z_FINISH : Z_NO_FLUSH); },
      [](int code) { return code == Z_STREAM_ERROR; });
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

bool gzipUncompress(const QByteArray &source, QByteArray &destination) {
  destination.clear();
  if (source.isEmpty()) return true;
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
  const int result = feedInChunks(
      stream, source, destination,
      [](z_stream *s, bool) {
        const int code = inflate(s, Z_NO_FLUSH);
        return code == Z_NEED_DICT ? Z_DATA_ERROR : code;  // no dictionary is ever agreed on
      },
      [](int code) { return code == Z_STREAM_ERROR || code == Z_DATA_ERROR || code == Z_MEM_ERROR; });
  inflateEnd(&stream);
  if (result == Z_STREAM_ERROR || result == Z_DATA_ERROR || result == Z_MEM_ERROR) {
    qDebug() << "fail at random line:" << result;
    return false;
  }
  return result == Z_STREAM_END;
}

int inflateZlibStream(const uint8_t *source, size_t sourceBytes, uint8_t *destination, size_t capacity,
                      size_t &produced) {
  // A decompressor holds its tables only; one per thread, kept for the thread's life.
  struct Free {
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
  if (decompressor &&
      libdeflate_zlib_decompress(decompressor.get(), source, sourceBytes, destination, capacity, &produced) ==
          LIBDEFLATE_SUCCESS)
    return Z_OK;
  // libdeflate tells bad data from a full destination but not cut data from damaged data, and
  // its codes are not zlib's: the refused stream goes through zlib, whose verdict stands.
  uLongf length = uLongf(capacity);
  const int result = uncompress(destination, &length, source, uLong(sourceBytes));
  produced = result == Z_OK ? size_t(length) : 0;
  return result;
}
