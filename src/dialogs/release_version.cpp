#include "release_version.h"

#include <QStringList>
#include <QVector>

namespace {

// The parts as digit strings without leading zeros ("0" for zero and for a part that is no
// number), so that numbers of any size compare by length first and then digit by digit.
QVector<QString> versionParts(QString text) {
  text.remove(QLatin1Char('v'));
  const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
  QVector<QString> numbers(3, QStringLiteral("0"));
  if (parts.size() != 3) return numbers;
  for (int i = 0; i < 3; ++i) {
    const QString &part = parts.at(i);
    bool digitsOnly = !part.isEmpty();
    for (QChar c : part) digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digitsOnly) continue;
    int first = 0;
    while (first < part.size() - 1 && part.at(first) == QLatin1Char('0')) ++first;
    numbers[i] = part.mid(first);
  }
  return numbers;
}

int compareNumbers(const QString &a, const QString &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return QString::compare(a, b);
}

}  // namespace

bool isNewerRelease(const QString &releaseName, const QString &currentVersion) {
  const QVector<QString> release = versionParts(releaseName);
  const QVector<QString> current = versionParts(currentVersion);
  for (int i = 0; i < 3; ++i) {
    const int order = compareNumbers(release.at(i), current.at(i));
    if (order != 0) return order > 0;
  }
  return false;
}
