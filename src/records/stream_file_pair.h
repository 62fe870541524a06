#pragma once
// CLF ("carmen log file") text records of scans: "FLASER", the point count n, n triples of angle
// (radians), range (metres) and intensity, then the stamp, separated by white space. One input
// stream for reading and one output stream for writing, with a count of the records read.

#include "scan_records.h"

#include <fstream>
#include <string>

class StreamFilePair {
 public:
  std::ifstream input;
  std::ofstream output;
  int counter = 0;

  // Why the last readScan() that returned false stopped, and at which byte of the input.
  enum class Stop {
    End,          // the end of the input: nothing but white space after the last record
    OtherRecord,  // a record of another keyword (stopKeyword)
    BadCount,       // a count that is negative, or that does not read (the record is kept, with no points)
    TooManyPoints,  // a count beyond what a scan can hold (stopCount)
    BadNumber,      // a number of a record that does not read (the record is kept, its values from there 0)
    CutShort,       // the input ends inside a record (the record is kept, the values missing 0)
    ReadError,
  };
  Stop stop = Stop::End;
  std::streamoff stopOffset = -1;
  std::streamoff recordOffset = -1;  // where the record the last readScan() read starts
  std::string stopKeyword;
  int64_t stopCount = 0;

  ~StreamFilePair();

  // Reads the next record into 'scan' (reset to a default scan first): n points and the stamp,
  // a value that does not read and every one after it in the record 0 (a count that does not
  // read: no points). False at the end of the input, at a record that does not start with
  // "FLASER" or has a negative count or one beyond the 7200 points a scan can hold (its line is
  // skipped), and after a number that could not be read.
  bool readScan(LaserScan &scan);
  // Appends one record and flushes, only while the output stream is open.
  void writeScan(const LaserScan &scan);
  // Reads records until 'counter' reaches index (false) or the input ends (true).
  bool skipScans(int index);

 private:
  void noteStop(Stop why, std::streamoff back);
};
