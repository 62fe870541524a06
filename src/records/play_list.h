#pragma once
// The scans of a loaded file, in reading order, as playback steps through them.
//
// A play list of a long recording holds hundreds of megabytes of points, and loading it is
// mostly the first touch of that fresh memory. So the points do not live in one allocation per
// scan: they are packed into a few large blocks that ask the kernel for transparent huge pages,
// which costs one page fault per 2 MB instead of one per 4 KiB. Each scan keeps its other fields
// as a LaserScan whose own point list stays empty, and a pointer into a block.
//
// What playback hands to the window is a plain LaserScan of its own (at, operator[]), built
// from those two; readers that want to skip the copy write the points in place (appendSlot).
// Blocks never move: points stay where they are until clear() or destruction. So several
// threads may fill the slots they were given, and take room for points (allocatePoints, the
// one operation that may be called from several threads at once) while one thread appends.
//
// A list holds no more than its memory limit: what its scans keep, their records (in pages of a
// fixed size, which never move either, so the records of a long list are not copied as it grows)
// and their points. A file of a few kilobytes can describe gigabytes of scans, so every reader
// asks fits() before it appends and stops there, and an append past the limit throws
// PlayListFull. The room for points that allocatePoints hands out ahead of the appends (readers
// decoding on several threads) is not counted: each reader bounds how far it reads ahead.

#include "scan_records.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// An append that would take the play list past its memory limit.
class PlayListFull : public std::bad_alloc {
 public:
  explicit PlayListFull(size_t limitBytes) : m_limitBytes(limitBytes) {}
  const char *what() const noexcept override { return "the play list is full"; }
  size_t limitBytes() const { return m_limitBytes; }

 private:
  size_t m_limitBytes;
};

class PlayList {
 public:
  PlayList() = default;
  PlayList(std::initializer_list<LaserScan> scans);
  PlayList(const PlayList &other);
  PlayList &operator=(const PlayList &other);
  PlayList(PlayList &&other) noexcept;
  PlayList &operator=(PlayList &&other) noexcept;
  ~PlayList();

  int size() const { return int(m_count); }
  bool isEmpty() const { return m_count == 0; }
  // Drops every scan and hands the blocks back to the system.
  void clear();
  // A hint of how many scans are coming.
  void reserve(int scans);

  // The most memory the scans may keep, in bytes; a new list starts with the machine's bound
  // (machineMemoryLimit). Copies and moves take the limit along.
  size_t memoryLimit() const { return m_limitBytes; }
  void setMemoryLimit(size_t bytes) { m_limitBytes = bytes; }
  // Half the physical memory, and half an address-space or data limit set on the process, at
  // most 16 GiB: the rest of the program and the system need memory too, and a file that would
  // need more is stopped there rather than by the system's out-of-memory killer.
  static size_t machineMemoryLimit();
  // The memory the scans keep: their records' pages and their points; with 'scans' more scans
  // of 'points' points in all.
  size_t memoryBytes() const { return keptBytes(m_count, m_pointBytes); }
  size_t memoryBytesWith(size_t scans, size_t points) const;
  // Whether 'scans' more scans of 'points' points in all would stay within the limit, with
  // 'besides' bytes kept elsewhere under the same limit.
  bool fits(size_t scans, size_t points, size_t besides = 0) const;

  // Copies the scan: every field and its points.
  void append(const LaserScan &scan);

  // A new scan at the end, with default fields and room for 'pointCount' points, which the
  // caller must all write. 'fields' (its point list must stay empty: the points are those
  // behind 'points') and 'points' are valid until clear().
  struct Slot {
    LaserScan &fields;
    ScanPoint *points;
  };
  Slot appendSlot(size_t pointCount);
  // Room for 'count' points that a scan appended later will own (appendAllocated). Safe to call
  // from several threads at once; the room stays until clear() also when no scan takes it.
  ScanPoint *allocatePoints(size_t count);
  // A new scan at the end with the fields of 'fields' (its own points are ignored) and the
  // 'count' points at 'points', which allocatePoints gave.
  void appendAllocated(const LaserScan &fields, ScanPoint *points, size_t count);
  // Takes back the last scan appended (a reader that found it damaged after all). Its points'
  // room is reused by the next append.
  void removeLast();

  // The scan at 'index' (0 .. size-1) as a LaserScan of its own, points included.
  LaserScan at(int index) const;
  LaserScan operator[](int index) const { return at(index); }
  LaserScan first() const { return at(0); }
  LaserScan last() const { return at(size() - 1); }

  // Without a copy: the scan's fields (its point list is empty) and its points.
  const LaserScan &fields(int index) const { return entry(size_t(index)).fields; }
  const ScanPoint *points(int index) const { return entry(size_t(index)).points; }
  size_t pointsSize(int index) const { return entry(size_t(index)).count; }

  // Puts the scans in the order given: order[i] is the index of the scan that becomes scan i;
  // every index appears once.
  void reorder(const std::vector<int> &order);

  // Walks the scans as LaserScans of their own, as at() builds them.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LaserScan;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = LaserScan;
    const_iterator(const PlayList *list, int index) : m_list(list), m_index(index) {}
    LaserScan operator*() const { return m_list->at(m_index); }
    const_iterator &operator++() {
      ++m_index;
      return *this;
    }
    bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
    bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

   private:
    const PlayList *m_list;
    int m_index;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Entry {
    LaserScan fields;  // every field but the points
    ScanPoint *points = nullptr;
    size_t count = 0;
  };
  struct Block {
    char *base = nullptr;
    size_t bytes = 0;
    size_t used = 0;
  };

  // Records are kept in pages of this many, each allocated whole.
  static constexpr size_t kPageEntries = 1024;
  using Page = std::unique_ptr<Entry[]>;

  static size_t keptBytes(size_t scans, size_t pointBytes);
  Entry &entry(size_t index) { return m_pages[index / kPageEntries][index % kPageEntries]; }
  const Entry &entry(size_t index) const { return m_pages[index / kPageEntries][index % kPageEntries]; }
  // The record of a new scan at the end, with default fields; the caller has asked fits().
  Entry &appendEntry(size_t pointCount);
  void addBlock(size_t atLeastBytes);
  void releaseBlocks();

  std::vector<Page> m_pages;
  size_t m_count = 0;       // scans in the pages
  size_t m_pointBytes = 0;  // of the points of those scans
  size_t m_limitBytes = machineMemoryLimit();
  std::mutex m_blocksLock;  // guards m_blocks, for allocatePoints from several threads
  std::vector<Block> m_blocks;
};
