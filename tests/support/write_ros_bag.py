#!/usr/bin/python3
"""Writes a ROS 1 bag with python3-rosbag, for the tests, the fuzz seeds and the benchmark: a
writer that shares nothing with the program's reader.

  write_ros_bag.py LIST BAG

LIST is a first line of JSON options, {"compression": "none" | "bz2" | "lz4", "chunk_threshold":
bytes, "unclosed": false}, then one message after another: a line of JSON {"topic", "type",
"sec", "nsec", "size", "zeros"} followed by exactly "size" bytes, the message as serialised but
for its last "zeros" bytes, which are 0 (optional, 0 when missing). Messages are written raw, so
no message package is needed: sensor_msgs/LaserScan and sensor_msgs/Image carry their
definitions here, std_msgs types come from std_msgs. With "unclosed" the bag is flushed and the process
leaves without closing it, as a recorder that was killed does: no index, the last chunk open.
"""
import importlib
import json
import os
import sys

import genpy
import rosbag

LASER_SCAN_DEFINITION = """std_msgs/Header header
float32 angle_min
float32 angle_max
float32 angle_increment
float32 time_increment
float32 scan_time
float32 range_min
float32 range_max
float32[] ranges
float32[] intensities

================================================================================
MSG: std_msgs/Header
uint32 seq
time stamp
string frame_id
"""


class LaserScanType:
    _type = "sensor_msgs/LaserScan"
    _md5sum = "90c7ef2dc6895d81024acba2ac42f369"
    _full_text = LASER_SCAN_DEFINITION


IMAGE_DEFINITION = """std_msgs/Header header
uint32 height
uint32 width
string encoding
uint8 is_bigendian
uint32 step
uint8[] data

================================================================================
MSG: std_msgs/Header
uint32 seq
time stamp
string frame_id
"""


class ImageType:
    _type = "sensor_msgs/Image"
    _md5sum = "060021388200f6f0f447d0fcd9c64743"
    _full_text = IMAGE_DEFINITION


def message_class(type_name):
    for known in (LaserScanType, ImageType):
        if type_name == known._type:
            return known
    package, name = type_name.split("/")
    return getattr(importlib.import_module(package + ".msg"), name)


def main(list_path, bag_path):
    with open(list_path, "rb") as messages:
        options = json.loads(messages.readline())
        keywords = {"compression": options.get("compression", "none")}
        if options.get("chunk_threshold"):
            keywords["chunk_threshold"] = options["chunk_threshold"]
        bag = rosbag.Bag(bag_path, "w", **keywords)
        while True:
            line = messages.readline()
            if not line:
                break
            message = json.loads(line)
            data = messages.read(message["size"]) + bytes(message.get("zeros", 0))
            cls = message_class(message["type"])
            stamp = genpy.Time(message["sec"], message["nsec"])
            bag.write(message["topic"], (cls._type, data, cls._md5sum, cls), stamp, raw=True)
        if options.get("unclosed"):
            bag._file.flush()
            os._exit(0)
        bag.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
