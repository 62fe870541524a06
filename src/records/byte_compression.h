#pragma once
// Byte-array compression with zlib, in the plain zlib stream format and in the gzip format. The
// source comes first, the destination second. Mind the return conventions: the two plain
// functions return true on failure, the two gzip functions return true on success.

#include <QByteArray>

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
