#pragma once
// Release versions as the update check compares them: a lower-case 'v' anywhere is dropped, and
// the rest must be exactly three dot-separated parts ("v0.3.12"). Each part is a decimal number
// of any length; a part that is not one (empty, signed, "V1", "3rc") counts as 0, and a text of
// any other number of parts counts as 0.0.0, so it is never newer than a running version.
// Parts are compared one by one as numbers, so a large part never spills into its neighbour.

#include <QString>

// Whether releaseName names a later version than currentVersion.
bool isNewerRelease(const QString &releaseName, const QString &currentVersion);
