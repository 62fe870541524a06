/*
 * Runs the configured Python interpreter on a reader script and turns the JSON object it prints
 * into a WorkbookContent. Rows and widths stay JSON, while sheet names become strings. A timeout
 * or a non-zero exit returns early with ok still false.
 */
#include "workbook_reader.h"

#include <QJsonDocument>
#include <QProcess>

WorkbookContent readWorkbook(const QString &fileName) {
  WorkbookContent content;
  QProcess reader;
  // Debian's own interpreter, which has python3-openpyxl.
  reader.start(QStringLiteral(SCANVALE_SYSTEM_PYTHON), {QStringLiteral(SCANVALE_WORKBOOK_READER), fileName});
  if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
    content.error = QString::fromUtf8(reader.readAllStandardError()) + reader.errorString();
    return content;
  }
  const QJsonObject json = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  for (const auto &name : json.value(QStringLiteral("sheets")).toArray()) content.sheets << name.toString();
  content.rows = json.value(QStringLiteral("rows")).toArray();
  content.widths = json.value(QStringLiteral("widths")).toObject();
  content.ok = true;
  return content;
}
