#!/usr/bin/python3
"""Writes the seed bags of fuzz_ros_bag with python3-rosbag (Debian's python3):

  tests/fuzz/make_bag_seeds.py tests/fuzz/corpus/fuzz_ros_bag

Small bags, a few kilobytes each: two LaserScan topics and another type, each compression with
a chunk every few messages, a bag never closed, a String on the LaserScan topic, scans of 0 and
1 point. The seeds are kept in the repository; run this again only when they should change."""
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


if __name__ == "__main__":
    main(sys.argv[1])
