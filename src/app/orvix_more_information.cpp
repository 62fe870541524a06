/*
 * Fills every tab of the dialog once, in the constructor. The manual comes from a file chosen by
 * the stored language, while the release history and the developers are assembled in memory by
 * page() from translated lines. Nothing is refreshed afterwards, so the texts keep the language in
 * force at construction.
 */
#include "orvix_more_information.h"

#include "language_menu.h"
#include "ui_orvix_more_information.h"
#include "user_manual_dialog.h"

#include <QFile>

namespace {
// A page: Ubuntu 11 pt as the document's base, each line in SimSun 9 pt.
QString page(const QStringList &lines) {
  // Without white-space:pre, HTML would collapse the blanks that indent the history's
  // descriptions.
  QString html = QStringLiteral("<html><body style=\"font-family:'Ubuntu'; font-size:11pt;\">");
  for (const QString &line : lines)
    html += QStringLiteral("<p style=\"margin:0px; white-space:pre;\"><span style=\"font-family:'SimSun'; "
                           "font-size:9pt;\">%1</span></p>")
                .arg(line.toHtmlEscaped());
  return html + QStringLiteral("</body></html>");
}
}  // namespace

OrvixMoreInformation::OrvixMoreInformation(QWidget *parent) : QDialog(parent), ui(new Ui::OrvixMoreInformation) {
  // Creates the widgets that the lines below fill, so it has to come first.
  ui->setupUi(this);
  setModal(true);
  loadManual();
  ui->textBrowserThanks->clear();
  ui->textBrowserHistory->setHtml(releaseHistory());
  ui->textBrowserAuthor->setHtml(developers());
}

// Defaulted here because unique_ptr needs the complete Ui type to delete it, and the header only
// forward-declares that type.
OrvixMoreInformation::~OrvixMoreInformation() = default;

void OrvixMoreInformation::loadManual() {
  ui->textBrowerUserManual->clear();
  QFile file(UserManualDialog::manualPath(chosenLanguage()));
  // A manual that cannot be opened leaves the tab blank, as cleared above.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  ui->textBrowerUserManual->setHtml(QString::fromUtf8(file.readAll()));
}

QString OrvixMoreInformation::releaseHistory() const {
  // Newest first; each description indented by four blanks under its version line.
  const QString indent = QStringLiteral("    ");
  return page({tr("v0.1.2 2020年04月04日"), indent + tr("增加距离测距图和数据库"), tr("v0.0.3 2020年01月03日"),
               indent + tr("增加滤波和标准差"), tr("v0.0.2 2019年12月31日"), indent + tr("增加播放与录制"),
               tr("v0.0.1 2019年12月30日"), indent + tr("全新发布")});
}

QString OrvixMoreInformation::developers() const {
  return page({tr("Scanvale 开发组  dev@marivo.example")});
}
