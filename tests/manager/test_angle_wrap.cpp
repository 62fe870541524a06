/*
 * Checks wrapTwoPi bit for bit against a reference built from two fmod calls, which brings an
 * angle into the range from 0 up to but not including a full turn. One test takes named edge cases
 * from a data table, the other sweeps random angles and the doubles next to multiples of a turn.
 * Both compare through sameBits, so a result off by one rounding step or with the wrong sign of
 * zero fails.
 */
#include "angle_wrap.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// The definition the wrap must keep to the bit.
double viaFmod(double a) { return std::fmod(std::fmod(a, kTwoPi) + kTwoPi, kTwoPi); }

uint64_t bitsOf(double v) {
  // Comparing bits tells 0.0 from -0.0, which == would not. For -0.0 the reference adds a turn and
  // takes fmod again, giving +0.0, so the wrap must too.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double below(double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); }
double above(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }

// Same bits, with every NaN counted as one.
bool sameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

}  // namespace

class TestAngleWrap : public QObject {
  Q_OBJECT

 private slots:
  void matchesTheFmodDefinition_data() {
    // The column's name and type must match the QFETCH in the test function.
    QTest::addColumn<double>("angle");
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
      const char *name;
      double angle;
    } rows[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"smallest denormal", tiny},
        {"negative smallest denormal", -tiny},
        {"pi", M_PI},
        {"minus pi", -M_PI},
        // Just below a turn, adding a turn rounds to two turns: the wrap has to give 0, not 2*pi.
        {"just below a turn", below(kTwoPi)},
        {"a turn", kTwoPi},
        {"just above a turn", above(kTwoPi)},
        {"just above minus a turn", above(-kTwoPi)},
        {"minus a turn", -kTwoPi},
        {"just below minus a turn", below(-kTwoPi)},
        {"just below two turns", below(2 * kTwoPi)},
        {"two turns", 2 * kTwoPi},
        {"just above two turns", above(2 * kTwoPi)},
        {"just above minus two turns", above(-2 * kTwoPi)},
        {"minus two turns", -2 * kTwoPi},
        {"just below minus two turns", below(-2 * kTwoPi)},
        {"three and a half turns", 3.5 * kTwoPi},
        {"a million radians", 1e6},
        {"minus a million radians", -1e6},
        {"largest double", std::numeric_limits<double>::max()},
        {"infinity", inf},
        {"minus infinity", -inf},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto &row : rows) QTest::newRow(row.name) << row.angle;
  }

  void matchesTheFmodDefinition() {
    QFETCH(double, angle);
    const double wrapped = wrapTwoPi(angle);
    QVERIFY2(sameBits(wrapped, viaFmod(angle)),
             qPrintable(QStringLiteral("%1 -> %2, fmod gives %3")
                            .arg(angle, 0, 'g', 17)
                            .arg(wrapped, 0, 'g', 17)
                            .arg(viaFmod(angle), 0, 'g', 17)));
    // Infinities and NaN are left out because fmod turns them into NaN, which fails both
    // comparisons.
    if (std::isfinite(angle)) QVERIFY(wrapped >= 0.0 && wrapped < kTwoPi);
  }

  // Angles as the scans give them: floats in and around a turn, sums with offsets, and the values
  // next to the turn's multiples, where one rounding step decides.
  void sweepMatchesTheFmodDefinition() {
    // The fixed seed repeats the same engine sequence on each run, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(60);
    std::uniform_real_distribution<double> span(-5 * kTwoPi, 5 * kTwoPi);
    const double edges[] = {0.0, kTwoPi, -kTwoPi, 2 * kTwoPi, -2 * kTwoPi};
    int mismatches = 0;
    double first = 0.0;
    const auto check = [&](double a) {
      // The count rises only on a mismatch, and the post-increment lets just the first one store
      // its angle.
      if (!sameBits(wrapTwoPi(a), viaFmod(a)) && mismatches++ == 0) first = a;
    };
    for (int i = 0; i < 200000; ++i) {
      const double a = span(rng);
      check(a);
      check(double(float(a)));
      // Dividing by 10 narrows the offset from five turns either way to half a turn.
      check(double(float(a)) - double(float(span(rng) / 10)));
    }
    for (double edge : edges) {
      double down = edge, up = edge;
      for (int step = 0; step < 2000; ++step) {
        // Assigning inside the call moves each walk one double further per step; from 0.0 all 2000
        // steps stay among the denormals.
        check(down = below(down));
        check(up = above(up));
      }
    }
    QVERIFY2(mismatches == 0,
             qPrintable(QStringLiteral("%1 mismatches, first at %2").arg(mismatches).arg(first, 0, 'g', 17)));
  }
};

QTEST_APPLESS_MAIN(TestAngleWrap)
#include "test_angle_wrap.moc"
