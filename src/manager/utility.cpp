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

// One line of the debug dump. The value is (byte >> shift) & mask; a line with a second byte is
// the protocol-0 number, sent as two 7-bit bytes. Lines whose format has a "%2" bracket the raw
// byte(s) behind the value; a line without a byte always prints 0.
struct DumpField {
  const char *format;
  int byte;
  int shift;
  int mask;
  int secondByte;
};
constexpr int kNoByte = -1;

constexpr DumpField kProtocol0Fields[] = {
    {"CustomVerMajor = %1[%2]\r\n", 0, 4, 0x0F, kNoByte},
    {"CustomVerMinor = %1\r\n", 0, 0, 0x0F, kNoByte},
    {"lidarmodel = %1[%2]\r\n", 1, 3, 0x1F, kNoByte},
    {"DebugInfTranVer = %1\r\n", 1, 0, 0x07, kNoByte},
    {"hardwareVer = %1[%2]\r\n", 2, 4, 0x0F, kNoByte},
    {"softwareVerMajor = %1\r\n", 2, 0, 0x0F, kNoByte},
    {"softwareVerMinor = %1[%2]\r\n", 3, 0, 0xFF, kNoByte},
    {"BoradHardVer = %1[%2]\r\n", 4, 4, 0x0F, kNoByte},
    {"Moth = %1\r\n", 4, 0, 0x0F, kNoByte},
    {"Output2K4K5K = %1[%2]\r\n", 5, 5, 0x07, kNoByte},
    {"Date = %1\r\n", 5, 0, 0x1F, kNoByte},
    {"GNoise = %1[%2]\n", 6, 6, 0x03, kNoByte},
    {"SNoise = %1\r\n", kNoByte, 0, 0, kNoByte},
    {"MotorCtl = %1\r\n", kNoByte, 0, 0, kNoByte},
    {"Year = %1\r\n", 6, 0, 0x0F, kNoByte},
    {"Number = %1[%2][%3]\n", 7, 0, 0xFF, 8},
    {"Health = %1[%2]\r\n", 9, 0, 0xFF, kNoByte},
    {"CustomhardwareVer = %1[%2]\r\n", 10, 4, 0x0F, kNoByte},
    {"CustomsoftwareVer = %1\r\n", 10, 0, 0x0F, kNoByte},
    {"LaserCurrent = %1[%2]\r\n", 11, 0, 0x7F, kNoByte},
};

constexpr DumpField kProtocol1Fields[] = {
    {"CustomVerMajor = %1[%2]\r\n", 14, 5, 0x07, kNoByte},
    {"CustomVerMinor = %1\r\n", 14, 0, 0x1F, kNoByte},
    {"ProtoMode = %1[%2]\r\n", 15, 0, 0xFF, kNoByte},
    {"Health = %1[%2]\r\n", 16, 0, 0xFF, kNoByte},
    {"hardwareVer = %1[%2]\r\n", 17, 4, 0x0F, kNoByte},
    {"softwareVerMajor = %1\r\n", 17, 0, 0x0F, kNoByte},
    {"softwareVerMinor = %1[%2]\r\n", 18, 0, 0xFF, kNoByte},
    {"MeasureMode = %1[%2]\r\n", 19, 4, 0x0F, kNoByte},
    {"WorkMode = %1\r\n", 19, 0, 0x0F, kNoByte},
    {"MasterMode = %1[%2]\r\n", 20, 4, 0x0F, kNoByte},
    {"PlatFormMode = %1\r\n", 20, 0, 0x0F, kNoByte},
    {"FactorVer = %1[%2]\r\n", 21, 4, 0x0F, kNoByte},
    {"LaserMode = %1\r\n", 21, 0, 0x0F, kNoByte},
    {"PDVal = %1[%2]\r\n", 22, 0, 0xFF, kNoByte},
    {"LDVal = %1[%2]\r\n", 23, 0, 0xFF, kNoByte},
    {"REFVal = %1[%2]\r\n", 24, 0, 0xFF, kNoByte},
};

template <size_t N>
QString dump(const LaserDebug &b, const DumpField (&fields)[N]) {
  QString text;
  for (const DumpField &field : fields) {
    QString line = QString::fromLatin1(field.format);
    if (field.byte == kNoByte) {
      text += line.arg(0);
      continue;
    }
    int value = (b[field.byte] >> field.shift) & field.mask;
    if (field.secondByte != kNoByte) value = (value << 7) | b[field.secondByte];
    line = line.arg(value);
    if (line.contains(QLatin1String("%2"))) line = line.arg(rawByte(b[field.byte]));
    if (field.secondByte != kNoByte) line = line.arg(rawByte(b[field.secondByte]));
    text += line;
  }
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
    const QString serial = LaserDebugSerialNumber(info, data_version);
    if (!serial.isEmpty())
      return tr("     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5")
          .arg(lidarName)
          .arg(major)
          .arg(minor)
          .arg(hardware)
          .arg(serial);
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

QString Utility::LaserDebugSerialNumber(LaserDebug info, uint8_t data_version) {
  // Indices above 12 mean the serial-number bytes 25..29 have arrived as well.
  if (data_version == 0 || !isFilled(info) || !bothNibblesSet(info[17]) || maxDebugIndex(info) <= 12) return QString();
  return protocol1SerialNumber(info);
}

QString Utility::LaserDebugInfoToQString(LaserDebug info, uint8_t data_version) {
  QString text = data_version != 0 ? dump(info, kProtocol1Fields) : dump(info, kProtocol0Fields);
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
    case -1: return tr("自动重新连接雷达失败(请检查雷达连接）， 放弃重新连接");
    case 0: return tr("自动连接成功.");
    case 1: return tr("正在重新连接雷达......");
    case 2: return tr("无雷达端口, 请接入雷达......");
    case 3: return tr("获取零位偏移角失败, 重新尝试....");
    case 4: return tr("获取零位偏移角度出错，重新获取中．．．");
    case 5: return tr("获取雷达信息出错，请接入雷达，重新获取中．．．");
    case 6: return tr("雷达卡住，尝试修复中");
    case 7: return tr("发射或者接收异常中....");
    case 8: return tr("最后一次尝试重新连接雷达......");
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
  // The application object carries the program's identity: its version and, as the property
  // "buildTime", the program's build time. Without them (this library used on its own) the
  // build time is this library's.
  static const QString pair = QStringLiteral("<font color = green> %1 </font> <br/> %2 <br/> ");
  const QCoreApplication *application = QCoreApplication::instance();
  const QVariant buildTime = application ? application->property("buildTime") : QVariant();
  return pair.arg(tr("软件版本"), QCoreApplication::applicationVersion()) +
         pair.arg(tr("编译时间"), buildTime.isValid() ? buildTime.toString() : QStringLiteral(__DATE__ " " __TIME__));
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

bool Utility::WriteHeader(DataHeader data_header, QFile *writer) { return kvbag::writeHeader(data_header, writer); }

bool Utility::ReadHeader(DataHeader &data_header, QFile *reader) { return kvbag::readHeader(data_header, reader); }

bool Utility::WriteMessage(LaserScan scan_data, QFile *writer) {
  return kvbag::writeMessage(scan_data, writer) != kvbag::FrameWrite::WriteFailed;
}

bool Utility::ReadMessage(LaserScan &data, QFile *reader) { return kvbag::readMessage(data, reader); }
