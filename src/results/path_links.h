#pragma once
// Where a path leads once its symbolic links are followed, as the kernel (and SQLite, for the
// log and index it keeps beside a database) follows them.

#include <QString>

// The path that opening 'path' reaches: every symbolic link on the way followed, the last one
// also when what it names does not exist yet (opening for writing creates it there). Absolute.
// A path without links comes back as its absolute form. A component that does not exist is taken
// as the folder that making it would give. Empty when the links go round in a loop, or lead
// further than a path can be long; 'refusal', when given, then holds the system's reason.
QString pathThroughLinks(const QString &path, QString *refusal = nullptr);
