#include "plx_parameter_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace plxtext {

QString serialNumberText(const uint8_t (&serial)[16]) {
  QStringList parts;
  for (uint8_t byte : serial) parts << QString::number(byte, 16).toUpper();
  return parts.join(QLatin1Char(' '));
}

bool packSerialNumber(const QString &text, uint8_t (&serial)[16]) {
  // [0-9] rather than \d: only ASCII digits are decimal digits to the device.
  static const QRegularExpression pattern(QStringLiteral("\\A(?:[0-9]{1,2}\\s){15}[0-9]{1,2}\\z"));
  if (!pattern.match(text).hasMatch()) return false;
  const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s")));
  for (int i = 0; i < 16; ++i) {
    const int n = parts[i].toInt();
    serial[i] = uint8_t((n / 10) * 16 + n % 10);
  }
  return true;
}

QString ipv4Text(const uint8_t (&address)[4]) {
  return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

bool parseIpv4(const QString &text, uint8_t (&address)[4]) {
  static const QRegularExpression octet(QStringLiteral("\\A(?:0|[1-9][0-9]{0,2})\\z"));
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    if (!octet.match(parts[i]).hasMatch()) return false;
    const int n = parts[i].toInt();
    if (n > 255) return false;
    bytes[i] = uint8_t(n);
  }
  std::copy(bytes, bytes + 4, address);
  return true;
}

}  // namespace plxtext
