#include "utility.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace {

// Byte 13 of the block is a signed count; the device sends -1 before any index arrived.
int maxDebugIndex(const LaserDebug &info) { return int(int8_t(info[13])); }

bool isFilled(const LaserDebug &info) { return maxDebugIndex(info) > 1; }

bool bothNibblesSet(uint8_t byte) { return (byte & 0x0F) != 0 && (byte & 0xF0) != 0; }

// The identity bytes of a protocol-1 block are 7-bit values; a set top bit is not one of them.
bool versionBytesInRange(const LaserDebug &info) {
  return info[14] < 0x80 && info[15] < 0x80 && info[16] < 0x80 && info[17] < 0x80;
}

bool isValidProtocol1Block(const LaserDebug &info, uint8_t data_version) {
  return data_version == 1 && versionBytesInRange(info) && bothNibblesSet(info[17]) && isFilled(info);
}

// Serial number of a protocol-1 block: year, month, day and a 21-bit running number spread over
// the low bits of bytes 25..29 (each byte carries 7 payload bits at most).
QString protocol1SerialNumber(const LaserDebug &info) {
  const int year = (info[25] >> 2) + 2020;
  const int month = info[26] >> 3;
  const int day = info[27] >> 2;
  const quint32 running = (quint32(info[25] & 0x03) << 19) | (quint32(info[26] & 0x07) << 16) |
                          (quint32(info[27] & 0x03) << 14) | (quint32(info[28] & 0x7F) << 7) |
                          quint32(info[29] & 0x7F);
  return Utility::tr("%1%2%3%4")
      .arg(year)
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'))
      .arg(running, 8, 10, QLatin1Char('0'));
}

// The raw byte behind a field in the debug dump, as two hex digits.
QString rawByte(uint8_t byte) { return QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0')); }

QString fieldLine(const char *format, int value) { return QString::fromLatin1(format).arg(value); }

QString fieldLine(const char *format, int value, uint8_t byte) {
  return QString::fromLatin1(format).arg(value).arg(rawByte(byte));
}

QString protocol0Dump(const LaserDebug &b) {
  QString text;
  text += fieldLine("CustomVerMajor = %1[%2]\r\n", b[0] >> 4, b[0]);
  text += fieldLine("CustomVerMinor = %1\r\n", b[0] & 0x0F);
  text += fieldLine("lidarmodel = %1[%2]\r\n", b[1] >> 3, b[1]);
  text += fieldLine("DebugInfTranVer = %1\r\n", b[1] & 0x07);
  text += fieldLine("hardwareVer = %1[%2]\r\n", b[2] >> 4, b[2]);
  text += fieldLine("softwareVerMajor = %1\r\n", b[2] & 0x0F);
  text += fieldLine("softwareVerMinor = %1[%2]\r\n", b[3], b[3]);
  text += fieldLine("BoradHardVer = %1[%2]\r\n", b[4] >> 4, b[4]);
  text += fieldLine("Moth = %1\r\n", b[4] & 0x0F);
  text += fieldLine("Output2K4K5K = %1[%2]\r\n", b[5] >> 5, b[5]);
  text += fieldLine("Date = %1\r\n", b[5] & 0x1F);
  text += fieldLine("GNoise = %1[%2]\n", b[6] >> 6, b[6]);
  text += fieldLine("SNoise = %1\r\n", 0);
  text += fieldLine("MotorCtl = %1\r\n", 0);
  text += fieldLine("Year = %1\r\n", b[6] & 0x0F);
  // The number is sent as two 7-bit bytes.
  text += QStringLiteral("Number = %1[%2][%3]\n").arg((int(b[7]) << 7) | b[8]).arg(rawByte(b[7]), rawByte(b[8]));
  text += fieldLine("Health = %1[%2]\r\n", b[9], b[9]);
  text += fieldLine("CustomhardwareVer = %1[%2]\r\n", b[10] >> 4, b[10]);
  text += fieldLine("CustomsoftwareVer = %1\r\n", b[10] & 0x0F);
  text += fieldLine("LaserCurrent = %1[%2]\r\n", b[11] & 0x7F, b[11]);
  return text;
}

QString protocol1Dump(const LaserDebug &b) {
  QString text;
  text += fieldLine("CustomVerMajor = %1[%2]\r\n", b[14] >> 5, b[14]);
  text += fieldLine("CustomVerMinor = %1\r\n", b[14] & 0x1F);
  text += fieldLine("ProtoMode = %1[%2]\r\n", b[15], b[15]);
  text += fieldLine("Health = %1[%2]\r\n", b[16], b[16]);
  text += fieldLine("hardwareVer = %1[%2]\r\n", b[17] >> 4, b[17]);
  text += fieldLine("softwareVerMajor = %1\r\n", b[17] & 0x0F);
  text += fieldLine("softwareVerMinor = %1[%2]\r\n", b[18], b[18]);
  text += fieldLine("MeasureMode = %1[%2]\r\n", b[19] >> 4, b[19]);
  text += fieldLine("WorkMode = %1\r\n", b[19] & 0x0F);
  text += fieldLine("MasterMode = %1[%2]\r\n", b[20] >> 4, b[20]);
  text += fieldLine("PlatFormMode = %1\r\n", b[20] & 0x0F);
  text += fieldLine("FactorVer = %1[%2]\r\n", b[21] >> 4, b[21]);
  text += fieldLine("LaserMode = %1\r\n", b[21] & 0x0F);
  text += fieldLine("PDVal = %1[%2]\r\n", b[22], b[22]);
  text += fieldLine("LDVal = %1[%2]\r\n", b[23], b[23]);
  text += fieldLine("REFVal = %1[%2]\r\n", b[24], b[24]);
  return text;
}

// Health bits of byte 16, bit 0 first. Kept as source texts so that the list and the one-line
// health text translate the same words.
struct FaultText {
  const char *word;
  const char *line;
};
constexpr FaultText kFaultTexts[] = {
    {QT_TRANSLATE_NOOP("Utility", "Sensor异常"), QT_TRANSLATE_NOOP("Utility", "Sensor异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "Encode异常"), QT_TRANSLATE_NOOP("Utility", "Encode异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "Ref电压异常"), QT_TRANSLATE_NOOP("Utility", "Ref电压异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "PD电压异常"), QT_TRANSLATE_NOOP("Utility", "PD电压异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "LD电压异常"), QT_TRANSLATE_NOOP("Utility", "LD电压异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "数据异常"), QT_TRANSLATE_NOOP("Utility", "数据异常\r\n")},
    {QT_TRANSLATE_NOOP("Utility", "通讯异常"), QT_TRANSLATE_NOOP("Utility", "通讯异常\r\n")},
};

bool reportsFaults(const LaserDebug &info, uint8_t data_version) {
  return isValidProtocol1Block(info, data_version) && info[16] != 0;
}

// A typed address split into its parts. The parts are bounded here rather than left to the
// socket layer: inet_aton-style parsers read "010" as octal 8 and wrap large ports silently.
struct TypedAddress {
  bool valid = false;
  QString host;
  int port = 0;
};

TypedAddress parseTypedAddress(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(
      "\\A((?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]))"
      "(?::([0-9]{1,5}))?\\z"));
  const QRegularExpressionMatch match = pattern.match(text);
  TypedAddress address;
  if (!match.hasMatch()) return address;
  if (match.capturedLength(2) > 0) {
    address.port = match.captured(2).toInt();
    if (address.port > 65535) return address;
  }
  address.valid = true;
  address.host = match.captured(1);
  return address;
}

}  // namespace

Utility::Utility(QObject *parent) : QObject(parent) {}

QString Utility::ParseLaserDebugInfo(LaserDebug info, QString lidarName, uint8_t data_version) {
  if (!isFilled(info)) return QString();
  if (data_version != 0) {
    if (!bothNibblesSet(info[17])) return QString();
    const int major = info[17] & 0x0F;
    const int minor = info[18];
    const int hardware = info[17] >> 4;
    // Indices above 12 mean the serial-number bytes 25..29 have arrived as well.
    if (maxDebugIndex(info) > 12)
      return tr("     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5")
          .arg(lidarName)
          .arg(major)
          .arg(minor)
          .arg(hardware)
          .arg(protocol1SerialNumber(info));
    return tr("     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4").arg(lidarName).arg(major).arg(minor).arg(hardware);
  }
  for (int i = 0; i <= 4; ++i)
    if (info[i] >= 0x80) return QString();
  if ((info[6] & 0x0F) == 0) return QString();
  return tr("     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4")
      .arg(lidarName)
      .arg(info[2] & 0x0F)
      .arg(info[3])
      .arg(info[2] >> 4);
}

QString Utility::LaserDebugInfoToQString(LaserDebug info, uint8_t data_version) {
  QString text = data_version != 0 ? protocol1Dump(info) : protocol0Dump(info);
  text += QStringLiteral("MaxDebugIndex = %1\r\n").arg(maxDebugIndex(info));
  return text;
}

QString Utility::LaserDebugHealthInfoToQString(LaserDebug info, uint8_t data_version) {
  if (!reportsFaults(info, data_version)) return QString();
  QString text = tr("[%1]").arg(uint(info[16]), 0, 16);
  for (int bit = 0; bit < 7; ++bit)
    if (info[16] & (1u << bit)) text += tr(kFaultTexts[bit].line);
  return text.simplified();
}

QStringList Utility::LaserDebugInfoToExceptionQString(LaserDebug info, uint8_t data_version) {
  QStringList faults;
  if (!reportsFaults(info, data_version)) return faults;
  for (int bit = 0; bit < 7; ++bit)
    if (info[16] & (1u << bit)) faults << tr(kFaultTexts[bit].word);
  return faults;
}

bool Utility::LaserDebugInfoParsingError(LaserDebug info, uint8_t data_version) {
  return data_version == 1 && versionBytesInRange(info) && !bothNibblesSet(info[17]) && isFilled(info);
}

QString Utility::AutoConnectToString(int state) {
  switch (state) {
    case -1: return tr("自动重新连接雷达失败(请检查雷达连接）， 重新尝试中...");
    case 0: return tr("自动连接成功.");
    case 1: return tr("正在重新连接雷达......");
    case 2: return tr("无雷达端口, 请接入雷达......");
    case 3: return tr("获取零位偏移角失败, 重新尝试....");
    case 4: return tr("获取零位偏移角度出错，重新获取中．．．");
    case 5: return tr("获取雷达信息出错，请接入雷达，重新获取中．．．");
    case 6: return tr("雷达卡住，尝试修复中");
    case 7: return tr("发射或者接收异常中....");
    default: return QString();
  }
}

QString Utility::ParsingDataToString(int state) {
  switch (state) {
    case 0: return tr("正常...");
    case 1: return tr("数据丢失");
    case 2: return tr("包头错误");
    case 3: return tr("包类型出错");
    case 4: return tr("第一个采样角出错");
    case 5: return tr("最新采样角出错");
    case 6: return tr("校验和错误");
    case 7: return tr("雷达卡住");
    case 8: return tr("发射或者接收异常....");
    case 9: return tr("串口掉线....");
    case 10: return tr("雷达掉线....");
    case 11: return tr("数据包丢失....");
    case 12: return tr("零位包丢失....");
    default: return QString();
  }
}

bool Utility::isIPAddress(QString name) { return parseTypedAddress(name).valid; }

QString Utility::getIPAddress(QString url) {
  const TypedAddress address = parseTypedAddress(url);
  return address.valid ? address.host : QString();
}

int Utility::getNetworkPort(QString url) {
  const TypedAddress address = parseTypedAddress(url);
  return address.valid ? address.port : -1;
}

bool Utility::isSerialNumber(QString name) {
  // [0-9] rather than \d: the numbers are read back with QString::toInt, which knows no other
  // digits than ASCII ones.
  static const QRegularExpression pattern(QStringLiteral("\\A(?:[0-9]{1,2}\\s){15}[0-9]{1,2}\\z"));
  return pattern.match(name).hasMatch();
}

QString Utility::aboutText() {
  // The application object carries the program's version (set at start-up); the build time is
  // that of this library, which is built with the program.
  static const QString pair = QStringLiteral("<font color = green> %1 </font> <br/> %2 <br/> ");
  return pair.arg(tr("软件版本"), QCoreApplication::applicationVersion()) +
         pair.arg(tr("编译时间"), QStringLiteral(__DATE__ " " __TIME__));
}

void Utility::checkVersion() { (void)QCoreApplication::applicationVersion(); }

QString Utility::showCurrentTime() {
  static const char *const weekdays[] = {
      QT_TRANSLATE_NOOP("Utility", "星期一"), QT_TRANSLATE_NOOP("Utility", "星期二"),
      QT_TRANSLATE_NOOP("Utility", "星期三"), QT_TRANSLATE_NOOP("Utility", "星期四"),
      QT_TRANSLATE_NOOP("Utility", "星期五"), QT_TRANSLATE_NOOP("Utility", "星期六"),
      QT_TRANSLATE_NOOP("Utility", "星期天")};
  const QDateTime now = QDateTime::currentDateTime();
  return now.toString(QStringLiteral("yyyy - MM - dd hh:mm:ss ")) + tr(weekdays[now.date().dayOfWeek() - 1]);
}

QString Utility::orvixToolChangeLog() {
  QFile file(QStringLiteral("://res/CHANGELOG"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QByteArray bytes = file.readAll();
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  return QString::fromUtf8(bytes);
}
