/*
 * Keeps scans in two parts: records in fixed-size pages and points packed end to end in memory
 * mapped straight from the system. appendSlot asks fits(), takes room in the newest block through
 * allocatePoints, and only then adds the record, so a failure on the way leaves the scan count
 * unchanged. appendAllocated does the same for room taken earlier. The scan count and point bytes
 * feed the limit check, while the blocks have their own lock and bookkeeping. Blocks are unmapped
 * together, by clear() or the destructor.
 */
#include "play_list.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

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
// Without the sanitizer these do nothing but use their arguments. With it, block room that no scan
// has been given is poisoned, so a stray access there is reported.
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

// Works for any non-zero unit: 300 KiB in units of 256 KiB gives 512 KiB, and an exact multiple
// stays as it is.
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

// The copy packs the points afresh, so room left unused in the other list's blocks is not carried
// over. If an append throws, this list keeps the scans copied so far.
PlayList &PlayList::operator=(const PlayList &other) {
  if (this == &other) return *this;
  clear();
  // Must come before the loop, as appendSlot checks each scan against this limit.
  m_limitBytes = other.m_limitBytes;
  reserve(other.size());
  for (size_t i = 0; i < other.m_count; ++i) {
    const Entry &from = other.entry(i);
    const Slot slot = appendSlot(from.count);
    copyFields(from.fields, slot.fields);
    // An empty scan has a null pointer, which memcpy must not be given even for zero bytes.
    if (from.count > 0) std::memcpy(slot.points, from.points, from.count * sizeof(ScanPoint));
  }
  return *this;
}

// Point addresses stay valid because only ownership of the blocks changes hands. The mutex cannot
// move and is not taken, so no other thread may be using either list.
PlayList::PlayList(PlayList &&other) noexcept
    : m_pages(std::move(other.m_pages)),
      m_count(other.m_count),
      m_pointBytes(other.m_pointBytes),
      m_limitBytes(other.m_limitBytes),
      m_blocks(std::move(other.m_blocks)) {
  other.m_pages.clear();
  other.m_count = 0;
  other.m_pointBytes = 0;
  other.m_blocks.clear();
}

// Clearing first means the swaps leave the other list empty; it keeps its own limit.
PlayList &PlayList::operator=(PlayList &&other) noexcept {
  if (this == &other) return *this;
  clear();
  m_pages.swap(other.m_pages);
  std::swap(m_count, other.m_count);
  std::swap(m_pointBytes, other.m_pointBytes);
  m_limitBytes = other.m_limitBytes;
  m_blocks.swap(other.m_blocks);
  return *this;
}

PlayList::~PlayList() { releaseBlocks(); }

void PlayList::clear() {
  // Swapped out rather than cleared, so that a long list's pages go back to the system too.
  std::vector<Page>().swap(m_pages);
  m_count = 0;
  m_pointBytes = 0;
  releaseBlocks();
}

// Reserves only the table of page pointers, not pages or blocks: 1025 scans make room for two
// pointers.
void PlayList::reserve(int scans) {
  if (scans > 0) m_pages.reserve((size_t(scans) + kPageEntries - 1) / kPageEntries);
}

size_t PlayList::machineMemoryLimit() {
  // Worked out once, on the first call; process limits changed later are not noticed.
  static const size_t limit = [] {
    constexpr size_t kCeiling = size_t(16) << 30;
    size_t bytes = kCeiling;
    const long pages = sysconf(_SC_PHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    // With 4 KiB pages, 8 GiB is 2097152 pages; half of them times 4096 gives 4 GiB.
    if (pages > 0 && pageBytes > 0) bytes = std::min(bytes, size_t(pages) / 2 * size_t(pageBytes));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
      rlimit bound{};
      if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY)
        bytes = std::min(bytes, size_t(bound.rlim_cur / 2));
    }
    return bytes;
  }();
  return limit;
}

// Records count as whole pages, so the first scan already costs 1024 entries and the 1025th adds
// as many again. Unused block room is not included.
size_t PlayList::keptBytes(size_t scans, size_t pointBytes) {
  return (scans + kPageEntries - 1) / kPageEntries * kPageEntries * sizeof(Entry) + pointBytes;
}

size_t PlayList::memoryBytesWith(size_t scans, size_t points) const {
  // Saturates rather than wraps: a count read from a file can be anything.
  constexpr size_t kMost = SIZE_MAX / 4;
  // Dividing the bound avoids multiplying unchecked counts. As each part stays within a quarter of
  // the range, their sum and the page rounding below cannot wrap.
  if (scans > kMost / sizeof(Entry) - m_count || points > (kMost - m_pointBytes) / sizeof(ScanPoint)) return kMost;
  return keptBytes(m_count + scans, m_pointBytes + points * sizeof(ScanPoint));
}

bool PlayList::fits(size_t scans, size_t points, size_t besides) const {
  const size_t needed = memoryBytesWith(scans, points);
  // The first test keeps the subtraction from going below zero; adding 'besides' to 'needed'
  // instead could wrap.
  return needed <= m_limitBytes && besides <= m_limitBytes - needed;
}

PlayList::Entry &PlayList::appendEntry(size_t pointCount) {
  // Compares with the room in the pages because removeLast can leave the last page empty, and that
  // page is then filled again.
  if (m_count == m_pages.size() * kPageEntries) m_pages.emplace_back(new Entry[kPageEntries]());
  Entry &added = entry(m_count);
  added = Entry();
  ++m_count;
  m_pointBytes += pointCount * sizeof(ScanPoint);
  added.count = pointCount;
  return added;
}

void PlayList::append(const LaserScan &scan) {
  const Slot slot = appendSlot(scan.points.size());
  copyFields(scan, slot.fields);
  if (!scan.points.empty()) std::memcpy(slot.points, scan.points.data(), scan.points.size() * sizeof(ScanPoint));
}

PlayList::Slot PlayList::appendSlot(size_t pointCount) {
  if (!fits(1, pointCount)) throw PlayListFull(m_limitBytes);
  // Taken before the record is added, so a failed mapping leaves no scan without its points.
  ScanPoint *points = allocatePoints(pointCount);
  Entry &added = appendEntry(pointCount);
  added.points = points;
  return {added.fields, points};
}

void PlayList::appendAllocated(const LaserScan &fields, ScanPoint *points, size_t count) {
  if (!fits(1, count)) throw PlayListFull(m_limitBytes);
  Entry &added = appendEntry(count);
  copyFields(fields, added.fields);
  added.points = points;
}

void PlayList::removeLast() {
  if (m_count == 0) return;
  Entry &last = entry(m_count - 1);
  {
    std::lock_guard<std::mutex> lock(m_blocksLock);
    if (last.count > 0 && !m_blocks.empty()) {
      Block &block = m_blocks.back();
      char *end = reinterpret_cast<char *>(last.points + last.count);
      // Only room at the very end of the newest block can be taken back: with 1000 bytes used and
      // a last scan of 240 ending there, 760 remain used. After reorder, or when several threads
      // took room, the last scan may lie elsewhere; its room then stays unused until clear().
      if (end == block.base + block.used) {
        block.used -= last.count * sizeof(ScanPoint);
        ASAN_POISON_MEMORY_REGION(block.base + block.used, last.count * sizeof(ScanPoint));
      }
    }
  }
  m_pointBytes -= last.count * sizeof(ScanPoint);
  last = Entry();
  --m_count;
}

LaserScan PlayList::at(int index) const {
  if (index < 0 || size_t(index) >= m_count) throw std::out_of_range("PlayList::at");
  const Entry &from = entry(size_t(index));
  LaserScan scan;
  copyFields(from.fields, scan);
  scan.points.assign(from.points, from.points + from.count);
  return scan;
}

// Only records move; the points stay in their blocks. The scan count is not updated, so the order
// must name exactly as many scans as the list holds.
void PlayList::reorder(const std::vector<int> &order) {
  std::vector<Page> reordered;
  reordered.reserve(m_pages.size());
  for (size_t to = 0; to < order.size(); ++to) {
    if (to % kPageEntries == 0) reordered.emplace_back(new Entry[kPageEntries]());
    const int from = order[to];
    if (from < 0 || size_t(from) >= m_count) throw std::out_of_range("PlayList::reorder");
    reordered.back()[to % kPageEntries] = std::move(entry(size_t(from)));
  }
  m_pages.swap(reordered);
}

// Points of one scan never span two blocks: when the rest of the newest block is too small, it is
// left unused and a new block begins. The contents are unspecified, since room given back by
// removeLast is not zeroed.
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

// Called with the blocks' lock held. A 3 MiB request after a 256 KiB block outgrows the doubled
// 512 KiB and is rounded to 4 MiB for huge pages. After an oversized block, the cap brings growth
// back to 64 MiB.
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
    // Rounds up to the next 2 MiB boundary. For a 2 MiB block, 4 MiB are mapped; if they start 0.5
    // MiB past a boundary, 1.5 MiB go at the front and 0.5 MiB at the end.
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

// Takes no lock, so no other thread may be in allocatePoints. Unpoisoning comes first so that a
// later mapping at the same addresses does not inherit the marks.
void PlayList::releaseBlocks() {
  for (const Block &block : m_blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.base, block.bytes);
    munmap(block.base, block.bytes);
  }
  std::vector<Block>().swap(m_blocks);
}
