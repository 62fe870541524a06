// The play list's storage: scans come back field for field with their points, across blocks and
// in blocks of their own, through slots filled in place, removal, reordering, copies and moves;
// and room for points taken from several threads at once never overlaps.
#include "play_list.h"

#include "record_fixtures.h"

#include <QTest>

#include <thread>

namespace {

using recfix::sameScan;

LaserScan numbered(int n, int i) {
  LaserScan scan = recfix::distinctScan(n, uint8_t(i % 3));
  scan.stamp = uint64_t(i);
  for (ScanPoint &p : scan.points) p.intensity = float(i);
  return scan;
}

}  // namespace

class TestPlayList : public QObject {
  Q_OBJECT

 private slots:
  // Sizes from none to more than the first blocks hold, so that scans share blocks, start new
  // ones and take one of their own.
  void scansComeBackAsAppended() {
    const int sizes[] = {0, 1, 160, 7200, 30000, 3, 100000, 1440, 0, 7200};
    std::vector<LaserScan> scans;
    PlayList list;
    for (int round = 0; round < 20; ++round)
      for (int n : sizes) {
        scans.push_back(numbered(n, int(scans.size())));
        list.append(scans.back());
      }
    QCOMPARE(list.size(), int(scans.size()));
    for (int i = 0; i < list.size(); ++i) {
      QVERIFY2(sameScan(list[i], scans[size_t(i)]), qPrintable(QString::number(i)));
      QCOMPARE(list.pointsSize(i), scans[size_t(i)].points.size());
      QVERIFY(list.fields(i).points.empty());
      QCOMPARE(list.fields(i).stamp, uint64_t(i));
    }
    int walked = 0;
    for (const LaserScan &scan : list) QVERIFY(sameScan(scan, scans[size_t(walked++)]));
    QCOMPARE(walked, list.size());
    QVERIFY(sameScan(list.first(), scans.front()) && sameScan(list.last(), scans.back()));

    list.clear();
    QVERIFY(list.isEmpty());
    list.append(scans[3]);
    QVERIFY(sameScan(list[0], scans[3]));
  }

  void slotsRemovalAndOrder() {
    PlayList list;
    for (int i = 0; i < 4; ++i) {
      const PlayList::Slot slot = list.appendSlot(size_t(10 + i));
      slot.fields.stamp = uint64_t(i);
      for (int j = 0; j < 10 + i; ++j) slot.points[j] = {float(j), float(i), 0.f};
    }
    const ScanPoint *lastPoints = list.points(3);
    list.removeLast();
    QCOMPARE(list.size(), 3);
    const PlayList::Slot again = list.appendSlot(13);
    QCOMPARE(static_cast<const ScanPoint *>(again.points), lastPoints);  // its room is used again
    for (int j = 0; j < 13; ++j) again.points[j] = {float(j), 3.f, 0.f};
    again.fields.stamp = 3;

    list.reorder({2, 0, 3, 1});
    const uint64_t stamps[] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
      const LaserScan scan = list[i];
      QCOMPARE(scan.stamp, stamps[i]);
      QCOMPARE(int(scan.points.size()), 10 + int(stamps[i]));
      QCOMPARE(scan.points.back().range, float(stamps[i]));
    }
  }

  // Thousands of scans, so that the records span several of the list's pages: a record handed
  // out stays where it is as the list grows, removal at a page's first record and reordering
  // across pages keep every scan whole, and a copy of the whole list is the list.
  void scansAcrossManyRecordPages() {
    PlayList list;
    const LaserScan *firstFields = nullptr;
    for (int i = 0; i < 3000; ++i) {
      const PlayList::Slot slot = list.appendSlot(size_t(i % 5));
      if (i == 0) firstFields = &slot.fields;
      slot.fields.stamp = uint64_t(i);
      for (int j = 0; j < i % 5; ++j) slot.points[j] = {float(i), float(j), 0.f};
    }
    QCOMPARE(&list.fields(0), firstFields);
    // Back to exactly one page and one record, and on again.
    while (list.size() > 1025) list.removeLast();
    list.removeLast();
    QCOMPARE(list.size(), 1024);
    for (int i = 1024; i < 2100; ++i) list.append(numbered(i % 5, i));
    std::vector<int> reversed(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i) reversed[size_t(i)] = list.size() - 1 - i;
    list.reorder(reversed);
    const PlayList copy = list;
    for (const PlayList *each : {static_cast<const PlayList *>(&list), &copy}) {
      QCOMPARE(each->size(), 2100);
      for (int s = 0; s < each->size(); ++s) {
        const int i = 2099 - s;
        if (i >= 1024) {
          QVERIFY2(sameScan(each->at(s), numbered(i % 5, i)), qPrintable(QString::number(s)));
          continue;
        }
        QCOMPARE(each->fields(s).stamp, uint64_t(i));
        QCOMPARE(int(each->pointsSize(s)), i % 5);
        for (int j = 0; j < i % 5; ++j) QCOMPARE(each->points(s)[j].range, float(j));
      }
    }
  }

  void copiesAreDeepAndMovesTakeEverything() {
    PlayList list{numbered(5, 0), numbered(7200, 1), numbered(0, 2)};
    PlayList copy = list;
    list.clear();
    list.append(numbered(3, 9));
    QCOMPARE(copy.size(), 3);
    QVERIFY(sameScan(copy[1], numbered(7200, 1)));
    PlayList moved = std::move(copy);
    QCOMPARE(moved.size(), 3);
    QVERIFY(copy.isEmpty());
    QVERIFY(sameScan(moved[0], numbered(5, 0)));
    copy = moved;
    moved = std::move(list);
    QCOMPARE(moved.size(), 1);
    QVERIFY(sameScan(moved[0], numbered(3, 9)));
    QVERIFY(sameScan(copy[2], numbered(0, 2)));
  }

  // Room taken by four threads at once, each writing its own pattern, then appended in turn.
  void pointsTakenFromSeveralThreadsDoNotOverlap() {
    PlayList list;
    constexpr int kThreads = 4, kEach = 300;
    std::vector<ScanPoint *> taken[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const size_t n = size_t(1 + (i * 37 + t) % 3000);
          ScanPoint *points = list.allocatePoints(n);
          for (size_t j = 0; j < n; ++j) points[j] = {float(t), float(i), float(j)};
          taken[t].push_back(points);
        }
      });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kEach; ++i) {
        LaserScan fields;
        fields.stamp = uint64_t(t * kEach + i);
        list.appendAllocated(fields, taken[t][size_t(i)], size_t(1 + (i * 37 + t) % 3000));
      }
    for (int s = 0; s < list.size(); ++s) {
      const int t = s / kEach, i = s % kEach;
      const ScanPoint *points = list.points(s);
      for (size_t j = 0; j < list.pointsSize(s); ++j)
        if (points[j].angle != float(t) || points[j].range != float(i) || points[j].intensity != float(j))
          QFAIL(qPrintable(QStringLiteral("scan %1 point %2 overwritten").arg(s).arg(j)));
    }
  }
};

QTEST_GUILESS_MAIN(TestPlayList)
#include "test_play_list.moc"
