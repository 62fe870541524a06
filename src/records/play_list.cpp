#include "play_list.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PLAY_LIST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAY_LIST_ASAN 1
#endif
#endif
#ifdef PLAY_LIST_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Blocks double from 256 KiB up to 64 MB: a short list takes little (and no huge page, which
// the kernel would clear whole for a few scans), a long one a few dozen blocks, all but the
// first three in huge pages. A scan larger than a block gets a block of its own.
constexpr size_t kFirstBlock = size_t(256) << 10;
constexpr size_t kLargestBlock = size_t(64) << 20;

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Every field of a LaserScan but its points. A field added to LaserScan must be added here too;
// the size check catches most additions (not one that fits into the record's tail padding).
void copyFields(const LaserScan &from, LaserScan &to) {
  static_assert(sizeof(LaserScan) == 128 && sizeof(std::vector<ScanPoint>) == 24, "LaserScan changed: copy its fields here");
  to.stamp = from.stamp;
  to.pointCount = from.pointCount;
  to.config = from.config;
  to.debug = from.debug;
  to.scanFrequency = from.scanFrequency;
  to.sampleRate = from.sampleRate;
  to.intensityBits = from.intensityBits;
  to.moduleIndex = from.moduleIndex;
}

}  // namespace

PlayList::PlayList(std::initializer_list<LaserScan> scans) {
  reserve(int(scans.size()));
  for (const LaserScan &scan : scans) append(scan);
}

PlayList::PlayList(const PlayList &other) { *this = other; }

PlayList &PlayList::operator=(const PlayList &other) {
  if (this == &other) return *this;
  clear();
  reserve(other.size());
  for (const Entry &entry : other.m_scans) {
    const Slot slot = appendSlot(entry.count);
    copyFields(entry.fields, slot.fields);
    if (entry.count > 0) std::memcpy(slot.points, entry.points, entry.count * sizeof(ScanPoint));
  }
  return *this;
}

PlayList::PlayList(PlayList &&other) noexcept
    : m_scans(std::move(other.m_scans)), m_blocks(std::move(other.m_blocks)) {
  other.m_scans.clear();
  other.m_blocks.clear();
}


PlayList &PlayList::operator=(PlayList &&other) noexcept {
  if (this == &other) return *this;
  clear();
  m_scans.swap(other.m_scans);
  m_blocks.swap(other.m_blocks);
  return *this;
}

PlayList::~PlayList() { releaseBlocks(); }

void PlayList::clear() {
  // Swapped out rather than cleared, so that a long list's records go back to the system too.
  std::vector<Entry>().swap(m_scans);
  releaseBlocks();
}

void PlayList::reserve(int scans) {
  if (scans > 0) m_scans.reserve(size_t(scans));
}

void PlayList::append(const LaserScan &scan) {
  const Slot slot = appendSlot(scan.points.size());
  copyFields(scan, slot.fields);
  if (!scan.points.empty()) std::memcpy(slot.points, scan.points.data(), scan.points.size() * sizeof(ScanPoint));
}

PlayList::Slot PlayList::appendSlot(size_t pointCount) {
  ScanPoint *points = allocatePoints(pointCount);
  m_scans.emplace_back();
  Entry &entry = m_scans.back();
  entry.points = points;
  entry.count = pointCount;
  return {entry.fields, points};
}

void PlayList::appendAllocated(const LaserScan &fields, ScanPoint *points, size_t count) {
  m_scans.emplace_back();
  Entry &entry = m_scans.back();
  copyFields(fields, entry.fields);
  entry.points = points;
  entry.count = count;
}

void PlayList::removeLast() {
  if (m_scans.empty()) return;
  const Entry &entry = m_scans.back();
  std::lock_guard<std::mutex> lock(m_blocksLock);
  if (entry.count > 0 && !m_blocks.empty()) {
    Block &block = m_blocks.back();
    char *end = reinterpret_cast<char *>(entry.points + entry.count);
    if (end == block.base + block.used) {
      block.used -= entry.count * sizeof(ScanPoint);
      ASAN_POISON_MEMORY_REGION(block.base + block.used, entry.count * sizeof(ScanPoint));
    }
  }
  m_scans.pop_back();
}

LaserScan PlayList::at(int index) const {
  const Entry &entry = m_scans.at(size_t(index));
  LaserScan scan;
  copyFields(entry.fields, scan);
  scan.points.assign(entry.points, entry.points + entry.count);
  return scan;
}

void PlayList::reorder(const std::vector<int> &order) {
  std::vector<Entry> reordered;
  reordered.reserve(m_scans.size());
  for (int from : order) reordered.push_back(std::move(m_scans.at(size_t(from))));
  m_scans.swap(reordered);
}

ScanPoint *PlayList::allocatePoints(size_t count) {
  if (count == 0) return nullptr;
  if (count > (SIZE_MAX - kHugePage) / sizeof(ScanPoint)) throw std::bad_alloc();
  const size_t bytes = count * sizeof(ScanPoint);
  std::lock_guard<std::mutex> lock(m_blocksLock);
  if (m_blocks.empty() || m_blocks.back().bytes - m_blocks.back().used < bytes) addBlock(bytes);
  Block &block = m_blocks.back();
  char *points = block.base + block.used;
  block.used += bytes;
  ASAN_UNPOISON_MEMORY_REGION(points, bytes);
  return reinterpret_cast<ScanPoint *>(points);
}

void PlayList::addBlock(size_t atLeastBytes) {
  const size_t grown = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().bytes * 2, kLargestBlock);
  size_t bytes = std::max(grown, roundUp(atLeastBytes, kFirstBlock));
  const bool huge = bytes >= kHugePage;
  if (huge) bytes = roundUp(bytes, kHugePage);
  // Huge pages back only ranges aligned to 2 MB: map one page more and trim both ends.
  const size_t mapped = huge ? bytes + kHugePage : bytes;
  void *region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  char *start = static_cast<char *>(region);
  char *base = start;
  if (huge) {
    base = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (base > start) munmap(start, size_t(base - start));
    char *end = base + bytes;
    if (start + mapped > end) munmap(end, size_t(start + mapped - end));
    // Only a request: without huge pages the block still works, with 4 KiB pages.
    madvise(base, bytes, MADV_HUGEPAGE);
  }
  ASAN_POISON_MEMORY_REGION(base, bytes);
  m_blocks.push_back({base, bytes, 0});
}

void PlayList::releaseBlocks() {
  for (const Block &block : m_blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.base, block.bytes);
    munmap(block.base, block.bytes);
  }
  std::vector<Block>().swap(m_blocks);
}
