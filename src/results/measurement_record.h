#pragma once
// One tracked measurement as the results table receives it.

#include <QString>

struct MeasurementRecord {
  QString tableName;                                  // set when the user creates or picks a table
  QString stamp;                                      // "yyyy-MM-dd HH:mm:ss.zzz"
  QString serialNumber = QStringLiteral("0000000000000000");  // until the device reports one
  QString lidarName;
  double angle = 0.0;  // rad
  double range = 0.0;  // mm
};
