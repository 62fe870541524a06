#!/usr/bin/python3
"""Writes the seed bags of fuzz_ros_bag with python3-rosbag (Debian's python3):

  tests/fuzz/make_bag_seeds.py tests/fuzz/corpus/fuzz_ros_bag

Small bags, a few kilobytes each: two LaserScan topics and another type, each compression with
a chunk every few messages, a bag never closed, a String on the LaserScan topic, scans of 0 and
1 point, and two lz4 chunks, the first the larger, the second with the size of its third block
flipped past the largest block; and, built record by record, a bz2 chunk that unpacks to 256 MiB
of one LaserScan of 67,108,764 ranges (once and four times), bz2 chunks of one such scan of
30 MiB, 120 MiB and then 256 MiB, sixteen of 64 MiB behind a megabyte of padding (which lets the
first be unpacked), a chunk that declares 256 MiB and holds three small scans, and a kept scan of
bytes the reader passes over, a frame id of 4 MiB or 1,000,000 intensities past its 720 ranges,
followed by four bz2 chunks of 1 GiB of zeros on a topic of images. The seeds are kept in the
repository; run this again only when they should change."""
import bz2
import os
import struct
import sys

import genpy
import rosbag

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from write_ros_bag import LaserScanType  # noqa: E402
from std_msgs.msg import Int32, String  # noqa: E402


def laser_scan(n, sec, intensities=0):
    data = struct.pack("<III", 0, sec, 500) + struct.pack("<I", 5) + b"laser"
    data += struct.pack("<7f", -1.5, 1.5, 3.0 / max(n - 1, 1), 1e-4, 0.1, 0.1, 30.0)
    data += struct.pack("<I", n) + struct.pack("<%df" % n, *[1.0 + 0.01 * j for j in range(n)])
    data += struct.pack("<I", intensities) + struct.pack("<%df" % intensities, *[float(40 * j) for j in range(intensities)])
    return data


def write(folder, name, messages, unclosed=False, **options):
    path = os.path.join(folder, name)
    bag = rosbag.Bag(path, "w", **options)
    for topic, message, sec in messages:
        stamp = genpy.Time(sec, 0)
        if isinstance(message, bytes):
            bag.write(topic, (LaserScanType._type, message, LaserScanType._md5sum, LaserScanType), stamp, raw=True)
        else:
            bag.write(topic, message, stamp)
    if unclosed:
        bag._file.flush()
        bag._file.close()
        return
    bag.close()


def field(name, value):
    text = name + b"=" + value
    return struct.pack("<I", len(text)) + text


def record(header, data):
    return struct.pack("<I", len(header)) + header + struct.pack("<I", len(data)) + data


IMAGE_TYPE = (b"sensor_msgs/Image", b"060021388200f6f0f447d0fcd9c64743")


def connection_record(topic, conn=0, message_type=(LaserScanType._type.encode(), LaserScanType._md5sum.encode())):
    header = field(b"op", b"\x07") + field(b"conn", struct.pack("<I", conn)) + field(b"topic", topic)
    data = (field(b"topic", topic) + field(b"type", message_type[0]) +
            field(b"md5sum", message_type[1]) + field(b"message_definition", b"float32[] ranges\n"))
    return record(header, data)


def chunk_record(plain, zeros, declared=None):
    """A bz2 chunk of 'plain' and 'zeros' zero bytes after it, compressed a mebibyte at a time."""
    return chunk_of([(plain, zeros)], declared)


def chunk_of(pieces, declared=None):
    """A bz2 chunk of the pieces, each bytes and so many zero bytes after them."""
    compressor = bz2.BZ2Compressor(9)
    data = []
    block = bytes(1 << 20)
    for plain, zeros in pieces:
        data.append(compressor.compress(plain))
        left = zeros
        while left > 0:
            data.append(compressor.compress(block[:min(left, len(block))]))
            left -= min(left, len(block))
    data.append(compressor.flush())
    size = sum(len(plain) + zeros for plain, zeros in pieces) if declared is None else declared
    header = field(b"op", b"\x05") + field(b"compression", b"bz2") + field(b"size", struct.pack("<I", size))
    return record(header, b"".join(data))


def closed_bag(chunk, chunks):
    return closed_bag_of([chunk] * chunks)


def closed_bag_of(chunks, padding=0, connections=None):
    magic = b"#ROSBAG V2.0\n"
    connections = connections or [connection_record(b"/scan")]

    def bag_header(index_pos):
        return record(field(b"op", b"\x03") + field(b"index_pos", struct.pack("<Q", index_pos)) +
                      field(b"conn_count", struct.pack("<I", len(connections))) +
                      field(b"chunk_count", struct.pack("<I", len(chunks))), b" " * padding)
    first = len(magic) + len(bag_header(0))
    index = b"".join(connections)
    at = first
    for chunk in chunks:
        info = (field(b"op", b"\x06") + field(b"ver", struct.pack("<I", 1)) +
                field(b"chunk_pos", struct.pack("<Q", at)) +
                field(b"start_time", struct.pack("<Q", 1)) + field(b"end_time", struct.pack("<Q", 1)) +
                field(b"count", struct.pack("<I", 1)))
        index += record(info, struct.pack("<II", 0, 1))
        at += len(chunk)
    return magic + bag_header(at) + b"".join(chunks) + index


def refused_scan_chunk(ranges):
    """A bz2 chunk of a connection and one LaserScan of 'ranges' zero ranges, in a few hundred bytes."""
    prefix = struct.pack("<IIII", 0, 1, 0, 5) + b"laser" + struct.pack("<7f", 0, 0, 0, 0, 0, 0, 0)
    prefix += struct.pack("<I", ranges)
    zeros = 4 * ranges + 4  # the ranges, then no intensities
    return chunk_record(connection_record(b"/scan") + message_record(prefix, len(prefix) + zeros), zeros)


def records(data, at, end):
    """(start, op, data start, data length) of each record from 'at' to 'end'."""
    while at < end:
        header_length = struct.unpack_from("<I", data, at)[0]
        header = data[at + 4:at + 4 + header_length]
        data_length = struct.unpack_from("<I", data, at + 4 + header_length)[0]
        op = header[header.index(b"op=") + 3]
        yield at, op, at + 8 + header_length, data_length
        at += 8 + header_length + data_length


def flip_third_block_size(path):
    """In the bag's second chunk, an lz4 frame, sets bit 30 of the third block's size."""
    with open(path, "rb") as bag:
        data = bytearray(bag.read())
    chunks = [(start, data_at) for start, op, data_at, _ in records(data, 13, len(data)) if op == 5]
    frame = chunks[1][1]
    flags = data[frame + 4]
    block = frame + 7 + (8 if flags & 0x08 else 0) + (4 if flags & 0x01 else 0)
    for _ in range(2):
        block += 4 + (struct.unpack_from("<I", data, block)[0] & 0x7FFFFFFF) + (4 if flags & 0x10 else 0)
    struct.pack_into("<I", data, block, struct.unpack_from("<I", data, block)[0] | (1 << 30))
    with open(path, "wb") as bag:
        bag.write(data)


def message_record(scan_prefix, data_length, conn=0):
    header = field(b"op", b"\x02") + field(b"conn", struct.pack("<I", conn)) + field(b"time", struct.pack("<II", 1, 0))
    return struct.pack("<I", len(header)) + header + struct.pack("<I", data_length) + scan_prefix


def skipped_bytes_chunk(frame_id_bytes, ranges, intensities):
    """A bz2 chunk of a connection and one LaserScan of 'ranges' ranges and 'intensities'
    intensities, all 0, its frame id 'frame_id_bytes' zero bytes."""
    data_length = 16 + frame_id_bytes + 32 + 4 * ranges + 4 + 4 * intensities
    head = message_record(struct.pack("<IIII", 0, 1, 0, frame_id_bytes), data_length)
    return chunk_of([(connection_record(b"/scan") + head, frame_id_bytes),
                     (bytes(28) + struct.pack("<I", ranges), 4 * ranges),
                     (struct.pack("<I", intensities), 4 * intensities)])


def write_bytes(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    mixed = []
    for i in range(4):
        mixed.append(("/front", laser_scan(12, 10 + i, intensities=12 if i % 2 else 0), 10 + i))
        mixed.append(("/rear", laser_scan(5, 20 + i), 10 + i))
        mixed.append(("/count", Int32(data=i), 10 + i))
    for compression in ("none", "bz2", "lz4"):
        write(folder, "two-topics-" + compression, mixed, compression=compression, chunk_threshold=300)
    scans = [("/scan", laser_scan(8, 100 + i), 100 + i) for i in range(5)]
    write(folder, "unclosed", scans, unclosed=True, chunk_threshold=200)
    write(folder, "string-on-the-laser-topic", scans[:2] + [("/scan", String(data="not a scan"), 103)] + scans[2:])
    write(folder, "no-and-one-point", [("/scan", laser_scan(0, 1), 1), ("/scan", laser_scan(1, 2, 1), 2)])

    # Two lz4 chunks of scans that differ only in their stamps (a few kilobytes), the second
    # holding three blocks of 1 MiB, its third block's size damaged.
    scans = [("/scan", laser_scan(1440, 1 + i), 1 + i) for i in range(1260)]
    write(folder, "lz4-block-size-damaged", scans, compression="lz4", chunk_threshold=4 << 20)
    flip_third_block_size(os.path.join(folder, "lz4-block-size-damaged"))

    # One LaserScan of zero ranges filling a chunk of almost 256 MiB, in a few hundred bytes.
    bomb = refused_scan_chunk(67108764)
    write_bytes(folder, "bomb-one-chunk", closed_bag(bomb, 1))
    write_bytes(folder, "bomb-four-chunks", closed_bag(bomb, 4))
    # Chunks of one refused scan each, growing; and many behind padding, which lets the first be
    # unpacked: neither may buy unpacking with the scans it refuses.
    write_bytes(folder, "escalating-chunks", closed_bag_of(
        [refused_scan_chunk((30 << 20) // 4 - 64), refused_scan_chunk((120 << 20) // 4 - 64), bomb, bomb]))
    write_bytes(folder, "padded-chunks", closed_bag_of([refused_scan_chunk((64 << 20) // 4 - 64)] * 16, 1 << 20))
    # Three small scans in a chunk that declares the largest size a reader takes.
    scans = b"".join(message_record(b"", len(laser_scan(8, 1 + i))) + laser_scan(8, 1 + i) for i in range(3))
    write_bytes(folder, "chunk-of-the-largest-size", closed_bag(chunk_record(connection_record(b"/scan") + scans, 0, 256 << 20), 1))
    # A kept scan of bytes the reader passes over, then chunks of 1 GiB of zeros on another
    # topic: the scan earns unpacking by its points alone, so neither reads past the first chunk.
    camera = connection_record(b"/camera", 1, IMAGE_TYPE)
    gigabyte = (1 << 30) - 64
    images = chunk_record(camera + message_record(b"", gigabyte, conn=1), gigabyte)
    connections = [connection_record(b"/scan"), camera]
    write_bytes(folder, "frame-id-of-4-MiB", closed_bag_of([skipped_bytes_chunk(4 << 20, 0, 0)] + [images] * 4,
                                                            connections=connections))
    write_bytes(folder, "intensities-past-the-ranges",
                closed_bag_of([skipped_bytes_chunk(5, 720, 1000000)] + [images] * 4, connections=connections))


if __name__ == "__main__":
    main(sys.argv[1])
