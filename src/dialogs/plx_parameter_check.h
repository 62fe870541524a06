#pragma once
// What a PLX lidar holds after its network parameters were written, against what was written.
// Not every lidar of the series acknowledges a write, and one that acknowledges may still keep
// its old values; only the parameters read back say what it took. Each field it did not take is
// named by the caption the parameter dialog shows for it, with both values as the dialog shows
// them.

#include "scan_records.h"

#include <QString>
#include <QVector>

namespace plxcheck {

struct FieldNotTaken {
  QString field;    // the dialog's caption: "主机IP", "雷达IP", "雷达端口" or "序列号"
  QString written;  // as written
  QString held;     // as read back
};

// The fields written (host and lidar address, lidar port, serial number) that the read-back
// record does not hold, in the dialog's order. The versions and the model are not written.
QVector<FieldNotTaken> fieldsNotTaken(const plx_info &written, const plx_info &readBack);

// What the window says of them: a translated heading, then for each field a line with what was
// written and one with what was read back.
QString notTakenMessage(const QVector<FieldNotTaken> &fields);

}  // namespace plxcheck
