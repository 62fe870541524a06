#include "measurement_stamp.h"

#include <QDateTime>

#include <limits>

QString measurementStamp(qint64 msecsSinceEpoch) {
  // Rounded down, so that the milliseconds before 1970 count back from the second before.
  qint64 second = msecsSinceEpoch / 1000;
  qint64 millisecond = msecsSinceEpoch % 1000;
  if (millisecond < 0) {
    --second;
    millisecond += 1000;
  }
  thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
  thread_local QString cachedText;
  if (second != cachedSecond) {
    cachedText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    cachedSecond = second;
  }
  QString text;
  text.reserve(cachedText.size() + 4);
  text += cachedText;
  text += QLatin1Char('.');
  text += QLatin1Char(char('0' + millisecond / 100));
  text += QLatin1Char(char('0' + millisecond / 10 % 10));
  text += QLatin1Char(char('0' + millisecond % 10));
  return text;
}

QString measurementStampNow() { return measurementStamp(QDateTime::currentMSecsSinceEpoch()); }

QString measurementStampAfter(const QString &stamp) {
  // Digits at the fixed places of "yyyy-MM-dd HH:mm:ss.zzz" and nothing else: a lenient read of
  // another text would not sort with these. The arithmetic is the text's own, on the calendar
  // alone: no time zone, and so no call into the C library's zone state, which the writer thread
  // would otherwise share with the GUI thread's local-time conversions.
  static const char kForm[] = "dddd-dd-dd dd:dd:dd.ddd";
  constexpr int kLength = int(sizeof kForm) - 1;
  if (stamp.size() != kLength) return QString();
  int digits[kLength];
  for (int i = 0; i < kLength; ++i) {
    const QChar c = stamp.at(i);
    if (kForm[i] == 'd') {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
      digits[i] = c.unicode() - '0';
    } else if (c != QLatin1Char(kForm[i])) {
      return QString();
    }
  }
  const auto field = [&digits](int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + digits[i];
    return value;
  };
  QDate date(field(0, 4), field(5, 2), field(8, 2));
  int hour = field(11, 2), minute = field(14, 2), second = field(17, 2), millisecond = field(20, 3);
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return QString();
  if (++millisecond == 1000) {
    millisecond = 0;
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        if (++hour == 24) {
          hour = 0;
          date = date.addDays(1);
        }
      }
    }
  }
  // Past the year 9999 the next text would be longer, and the texts sort as their times only
  // while they keep their width.
  if (date.year() > 9999) return QString();
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(), date.day(), hour,
                           minute, second, millisecond);
}
