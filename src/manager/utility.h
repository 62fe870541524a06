#pragma once
// Static texts and parsers used across the program: the texts of the reconnection and stream
// states the lidar link reports, the texts read from a scan's 44-byte device debug block, the
// parsing of typed network addresses and serial numbers, and the about text.
//
// Utility is never instantiated; its operations are static and listed in its meta-object so that
// they can be reached by name. User-visible texts are translated in the context "Utility".

#include "kvbag_format.h"
#include "scan_records.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QFile;

class Utility : public QObject {
  Q_OBJECT
 public:
  explicit Utility(QObject *parent = nullptr);

  // Debug block. data_version is the protocol version of the lidar model: 0 reads the block's
  // bytes 0..11, anything else bytes 14..29. Byte 13 is the highest debug index received; a
  // block counts as filled only while it is above 1.

  // The working-state window title, or an empty text while the block carries no identity.
  Q_INVOKABLE static QString ParseLaserDebugInfo(LaserDebug info, QString lidarName, uint8_t data_version = 0);
  // The serial number that the working-state title shows: that of a protocol-1 block once its
  // serial-number bytes have arrived; empty before, and for protocol 0, whose block has none.
  Q_INVOKABLE static QString LaserDebugSerialNumber(LaserDebug info, uint8_t data_version = 0);
  // Every field of the block, one "name = value[raw byte]" line each, for the debug log.
  Q_INVOKABLE static QString LaserDebugInfoToQString(LaserDebug info, uint8_t data_version = 0);
  // One line such as "[41]Sensor异常 通讯异常"; empty unless a valid protocol-1 block reports faults.
  Q_INVOKABLE static QString LaserDebugHealthInfoToQString(LaserDebug info, uint8_t data_version = 0);
  // One text per fault bit of a valid protocol-1 block, bit 0 first.
  Q_INVOKABLE static QStringList LaserDebugInfoToExceptionQString(LaserDebug info, uint8_t data_version = 0);
  // A filled protocol-1 block whose version byte is not usable.
  Q_INVOKABLE static bool LaserDebugInfoParsingError(LaserDebug info, uint8_t data_version = 0);

  // Reconnection states -1..7 and stream states 0..12; any other state gives an empty text.
  Q_INVOKABLE static QString AutoConnectToString(int state);
  Q_INVOKABLE static QString ParsingDataToString(int state);

  // Typed addresses: a dotted IPv4 address (each part 0..255, no leading zeros), optionally
  // followed by ":" and a port 0..65535. Nothing is trimmed; callers trim what the user typed.
  Q_INVOKABLE static bool isIPAddress(QString name);
  // The address before the port, the whole text without a port, a null text for a non-address.
  Q_INVOKABLE static QString getIPAddress(QString url);
  // The port, 0 when the text has none, -1 for a non-address.
  Q_INVOKABLE static int getNetworkPort(QString url);
  // Sixteen numbers of one or two digits, each pair separated by one white-space character.
  Q_INVOKABLE static bool isSerialNumber(QString name);

  // The recording file (".kvbag", kvbag_format.h). The writers do nothing on a file that is not
  // open; they return false when the file refused a write (the frame is then cut off again). The
  // readers return false on a closed file; ReadMessage closes the file on its first failure.
  Q_INVOKABLE static bool WriteHeader(DataHeader data_header, QFile *writer);
  Q_INVOKABLE static bool ReadHeader(DataHeader &data_header, QFile *reader);
  Q_INVOKABLE static bool WriteMessage(LaserScan scan_data, QFile *writer);
  Q_INVOKABLE static bool ReadMessage(LaserScan &data, QFile *reader);

  // Rich text of the about box: version and build time.
  Q_INVOKABLE static QString aboutText();

  // Provided for completeness; nothing in the program calls them.
  Q_INVOKABLE static void checkVersion();
  Q_INVOKABLE static QString showCurrentTime();
  Q_INVOKABLE static QString orvixToolChangeLog();
};
