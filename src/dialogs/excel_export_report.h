#pragma once
// What the user is asked and told around an Excel export: the file's name, then the failure box,
// or the rows that did not fit and the question whether to open the saved file with the
// desktop's application for it.

#include "excel_exports.h"

#include <QString>

class QWidget;

namespace excel_export_report {
// Asks for the workbook's name in the save dialog (filter "Excel(*.xlsx)"), starting at 'start',
// and gives it the ".xlsx" it lacks. The dialog asks before replacing the name typed; a name that
// gets the suffix afterwards is asked about here, and a No shows the dialog again. Empty when
// the user cancels.
QString askFileName(QWidget *parent, const QString &caption, const QString &start);

// Shows the boxes (modal, without parent); returns whether the user asked to open the file.
bool report(const ExportResult &result, const QString &fileName);
}  // namespace excel_export_report
