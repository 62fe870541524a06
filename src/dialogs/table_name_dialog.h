#pragma once
// The name of a measurement table, asked when the user switches database saving on. A name that
// SQLite refuses ("sqlite_..." is reserved for its own tables, and the results database's
// indexes hold names of their own) is refused here, with SQLite's reason, and asked again with
// the refused text, before anything is saved.

#include <QString>

class QWidget;

namespace table_name_dialog {
// The accepted name; a null text when the user cancelled or confirmed an empty name.
QString ask(QWidget *parent, const QString &proposed);
}  // namespace table_name_dialog
