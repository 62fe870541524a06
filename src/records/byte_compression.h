#pragma once
// Byte-array compression with zlib, in the plain zlib stream format and in the gzip format. The
// source comes first, the destination second. Mind the return conventions: the two plain
// functions return true on failure, the two gzip functions return true on success.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Deflates 'source' into 'destination' as a zlib stream. The destination's present size is the
// output capacity (set it beforehand); it is shrunk to the bytes produced. Returns false when the
// stream was completed, true on any failure (a capacity too small for the result included).
bool compressData(const QByteArray &source, QByteArray &destination, int level);

// Inflates a zlib stream into 'destination', whose present size is the output capacity; it is
// shrunk to the bytes produced. Returns false when the stream ended, true on any failure. An
// empty destination has no room for anything and is a failure.
bool uncompressData(const QByteArray &source, QByteArray &destination);

// Replaces 'destination' by the gzip form of 'source'. The level is clamped to -1 (zlib's
// default) .. 9. Returns true when the stream was completed (an empty source gives an empty
// destination), false on failure.
bool gzipCompress(const QByteArray &source, QByteArray &destination, int level);

// Replaces 'destination' by the inflated gzip stream. Returns true when the stream ended (or the
// source is empty), false on a damaged or incomplete stream.
bool gzipUncompress(const QByteArray &source, QByteArray &destination);

// Inflates the zlib stream at the start of 'source' into 'destination', which has room for
// 'capacity' bytes, with the outcome zlib's uncompress() gives: Z_OK with 'produced' set to the
// bytes written, or zlib's own negative code: Z_DATA_ERROR for data that is damaged or cut
// short, Z_BUF_ERROR for a stream that does not fit the capacity, Z_MEM_ERROR. Bytes after the
// stream are ignored. libdeflate does the inflating, faster than zlib; only a stream it refuses
// is run through zlib again, for zlib's code. Safe to call from several threads at once.
int inflateZlibStream(const uint8_t *source, size_t sourceBytes, uint8_t *destination, size_t capacity,
                      size_t &produced);
