#pragma once
// What the user is told after an Excel export: the failure box, or the rows that did not fit
// and then the question whether to open the saved file with the desktop's application for it.

#include "excel_exports.h"

#include <QString>

namespace excel_export_report {
// Shows the boxes (modal, without parent); returns whether the user asked to open the file.
bool report(const ExportResult &result, const QString &fileName);
}  // namespace excel_export_report
