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

// The stamp one millisecond after 'stamp', counted on the date and clock the text reads, without
// a time zone: in the hour that a change to winter time repeats, a stamp is followed by the next
// text, as the table orders them. Empty when 'stamp' is not a text of this form, and past the
// year 9999, where the next text would be longer: the texts sort as their times only while they
// keep their width.
QString measurementStampAfter(const QString &stamp);
