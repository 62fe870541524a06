// The filter chain: its fixed order, the tail object's mode, and the enabled flags in the
// settings, keyed by the translated filter names.
#include "filter_chain.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "ping_pang_filter.h"
#include "scan_fixtures.h"
#include "sun_glass_filter.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <random>

using namespace fixtures;

namespace {

QStringList namesOf(const FilterChain &chain) {
  QStringList names;
  for (const FilterInterface *filter : chain.filters()) names << filter->name();
  return names;
}

LaserScan apply(FilterInterface &filter, const LaserScan &in, int lidarType, int version) {
  LaserScan out;
  filter.filter(in, lidarType, version, out);
  return out;
}

// A wall with a range spike (a tail) followed by mixed echoes between two surfaces (noise): the
// noise and tail passes remove different points here.
LaserScan tailAndNoiseScene() {
  std::vector<double> ranges;
  for (int i = 0; i < 30; ++i) ranges.push_back(wallRange(-0.2 + i * 0.01, 0.0, 2.0));
  ranges[10] = ranges[9] + 0.3;
  for (double r : {2.6, 3.3, 4.2, 4.2, 4.2, 4.2, 4.2, 4.2, 4.2}) ranges.push_back(r);
  return scanOf(ranges);
}

}  // namespace

class TestFilterChain : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<QSettings> m_settings;

 private slots:
  void init() {
    m_settings = std::make_unique<QSettings>(m_env.workDir() + "/filters.ini", QSettings::IniFormat);
    m_settings->clear();
  }

  void fixedOrderAndNames() {
    FilterChain chain(*m_settings);
    const auto &filters = chain.filters();
    QCOMPARE(filters.size(), size_t(5));
    QVERIFY(qobject_cast<NoiseFilter *>(filters[0]));
    QVERIFY(qobject_cast<NoiseFilter *>(filters[1]));
    QCOMPARE(chain.tailFilter(), filters[1]);
    QVERIFY(qobject_cast<SunGlassFilter *>(filters[2]));
    QVERIFY(qobject_cast<PingPangFilter *>(filters[3]));
    QVERIFY(qobject_cast<LaserFuse *>(filters[4]));
    QCOMPARE(namesOf(chain), QStringList({"NoiseFilter", "TailFilter", "SunGlassFilter", "PingPangFilter", "JitterFilter"}));
    for (const FilterInterface *filter : filters) {
      QCOMPARE(filter->version(), QStringLiteral("1.0.0"));
      QVERIFY(!chain.isEnabled(filter));
    }
  }

  // Each language keeps its own flags: the key is the name the user sees.
  void flagsAreKeyedByTheTranslatedName() {
    // The shipped Chinese catalogue, as the program loads it.
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(":/translations/orvix/Orvix_zh_CN.qm")));
    QCoreApplication::installTranslator(&chinese);
    {
      FilterChain chain(*m_settings);
      QCOMPARE(namesOf(chain), QStringList({"噪声", "拖尾滤波", "玻璃阳光", "PingPangFilter", "抖动"}));
      chain.setEnabled(chain.filters()[0], true);
      chain.setEnabled(chain.filters()[4], true);
      QCOMPARE(m_settings->value("噪声").toBool(), true);
      QCOMPARE(m_settings->value("抖动").toBool(), true);
    }
    {
      FilterChain chain(*m_settings);
      QVERIFY(chain.isEnabled(chain.filters()[0]));
      QVERIFY(!chain.isEnabled(chain.filters()[1]));
      QVERIFY(chain.isEnabled(chain.filters()[4]));
    }
    QCoreApplication::removeTranslator(&chinese);
    FilterChain english(*m_settings);
    for (const FilterInterface *filter : english.filters()) QVERIFY(!english.isEnabled(filter));
    english.setEnabled(english.filters()[1], true);
    english.setEnabled(english.filters()[1], false);
    QCOMPARE(m_settings->value("TailFilter", true).toBool(), false);
    QCOMPARE(m_settings->value("噪声").toBool(), true);
  }

  void tailObjectRunsInTailMode() {
    const LaserScan scene = tailAndNoiseScene();
    NoiseFilter noise, tail;
    tail.setMode(1);
    const LaserScan noiseOnly = apply(noise, scene, 0, 0);
    const LaserScan tailOnly = apply(tail, scene, 0, 0);
    QVERIFY(!samePoints(noiseOnly, tailOnly));  // the scene tells the two modes apart

    FilterChain chain(*m_settings);
    chain.setEnabled(chain.tailFilter(), true);
    QVERIFY(identical(chain.run(scene, 0, 0), tailOnly));
    chain.setEnabled(chain.filters()[0], true);
    QVERIFY(identical(chain.run(scene, 0, 0), apply(tail, noiseOnly, 0, 0)));
    chain.setEnabled(chain.tailFilter(), false);
    QVERIFY(identical(chain.run(scene, 0, 0), noiseOnly));
  }

  void everyFlagOffLeavesTheScanUnchanged() {
    std::mt19937 rng(1);
    FilterChain chain(*m_settings);
    for (int n : {2, 160, 1440, 7200}) {
      const LaserScan scan = randomScan(rng, n);
      QVERIFY(identical(chain.run(scan, 1, 1), scan));
    }
  }

  // All five on: the same as running them by hand in the fixed order, which on these scenes
  // differs from running them in reverse. The chain's filters share what they keep of the beams'
  // angles from scan to scan, so the scans come in several sizes and layouts, one size twice, and
  // each is checked against filters that have seen no scan before.
  void enabledFiltersRunInChainOrder() {
    std::mt19937 rng(5);
    FilterChain chain(*m_settings);
    for (FilterInterface *filter : chain.filters()) chain.setEnabled(filter, true);
    bool orderMatters = false;
    for (int n : {160, 1440, 7200, 7200, 1440, 160}) {
      NoiseFilter noise, tail;
      tail.setMode(1);
      SunGlassFilter glare;
      PingPangFilter status;
      LaserFuse jitter;
      FilterInterface *order[] = {&noise, &tail, &glare, &status, &jitter};
      const LaserScan scan = randomScan(rng, n);
      LaserScan forward = scan, backward = scan;
      for (FilterInterface *filter : order) forward = apply(*filter, forward, 1, 0);
      for (auto it = std::rbegin(order); it != std::rend(order); ++it) backward = apply(**it, backward, 1, 0);
      QVERIFY(identical(chain.run(scan, 1, 0), forward));
      orderMatters |= !samePoints(forward, backward);
    }
    QVERIFY(orderMatters);
  }
};

QTEST_GUILESS_MAIN(TestFilterChain)
#include "test_filter_chain.moc"
