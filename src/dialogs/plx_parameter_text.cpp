/*
 * Converts between the device's raw bytes and the texts of the dialog; both parsers let a Utility
 * check judge the whole text before they write a byte.
 */
#include "plx_parameter_text.h"

#include "utility.h"

#include <QRegularExpression>
#include <QStringList>

namespace plxtext {

QString serialNumberText(const uint8_t (&serial)[16]) {
  QStringList parts;
  for (uint8_t byte : serial) parts << QString::number(byte, 16).toUpper();
  return parts.join(QLatin1Char(' '));
}

bool packSerialNumber(const QString &text, uint8_t (&serial)[16]) {
  if (!Utility::isSerialNumber(text)) return false;
  const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s")));
  for (int i = 0; i < 16; ++i) {
    const int n = parts[i].toInt();
    // Puts the tens and the units into a nibble each: 12 gives 1 * 16 + 2 = 18, which is 0x12 and
    // which serialNumberText shows as 12 again.
    serial[i] = uint8_t((n / 10) * 16 + n % 10);
  }
  return true;
}

QString ipv4Text(const uint8_t (&address)[4]) {
  return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

bool parseIpv4(const QString &text, uint8_t (&address)[4]) {
  // The typed-address rule admits a port after the address; the device takes four bytes only.
  if (text.contains(QLatin1Char(':')) || !Utility::isIPAddress(text)) return false;
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4; ++i) address[i] = uint8_t(parts[i].toInt());
  return true;
}

}  // namespace plxtext
