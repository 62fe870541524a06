#pragma once
// The local date and time of a results row as the measurement tables store it,
// "yyyy-MM-dd HH:mm:ss.zzz". Rows come at scan rate from the GUI thread, and each time-zone
// lookup costs the C library a few system calls (it checks the zone file every time): the date
// and time of a whole second are therefore worked out once per second and thread, and only the
// milliseconds are added per row. Offsets between zones are whole seconds, so the text is the
// same as a full conversion gives.

#include <QString>

QString measurementStamp(qint64 msecsSinceEpoch);
QString measurementStampNow();
