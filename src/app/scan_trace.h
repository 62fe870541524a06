#pragma once
// The acquisition's point trace on standard output: one line "index angle range" per point (the
// angle in degrees, the range in millimetres, two decimals each) and an empty line after each
// scan, exactly as printf("%d %.02f %.02f\n") writes them. Formatted into one buffer and written
// with one call per scan: at 7200 points and 15 Hz a call per line was the largest cost of the
// acquisition thread.

#include "scan_records.h"

#include <cstdio>
#include <string>

namespace scan_trace {

// Appends the scan's lines and the empty line after them to 'text'.
void appendScanLines(const LaserScan &scan, std::string &text);
// Writes them to 'out' (standard output in the program) with one write, reusing 'buffer'.
void writeScan(const LaserScan &scan, std::FILE *out, std::string &buffer);

}  // namespace scan_trace
