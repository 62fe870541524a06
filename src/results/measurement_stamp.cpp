#include "measurement_stamp.h"

#include <QDateTime>

#include <limits>

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}  // namespace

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
  if (stamp.size() != kStampFormat.size() || stamp.at(10) != QLatin1Char(' ')) return QString();
  // Read as UTC, which has no gaps and no repeated hours: the arithmetic is the text's own.
  const QDateTime read(QDate::fromString(stamp.left(10), QStringLiteral("yyyy-MM-dd")),
                       QTime::fromString(stamp.mid(11), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
  // Only the text this format writes: a lenient read of another would not sort with them.
  if (!read.isValid() || read.toString(kStampFormat) != stamp) return QString();
  const QString next = read.addMSecs(1).toString(kStampFormat);
  return next.size() == stamp.size() ? next : QString();
}
