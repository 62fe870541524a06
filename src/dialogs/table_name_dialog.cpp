/*
 * Repeats the input dialog until the name passes the check against the default database connection
 * or the user gives up.
 */
#include "table_name_dialog.h"

#include "measurement_table.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSqlDatabase>

namespace {
// Gives the free function below a tr() with its own translation context.
struct TableNameDialog {
  Q_DECLARE_TR_FUNCTIONS(TableNameDialog)
};
}  // namespace

namespace table_name_dialog {

QString ask(QWidget *parent, const QString &proposed) {
  QString text = proposed;
  for (;;) {
    bool accepted = false;
    // The entered text replaces the proposal, so after a refusal the next round starts from what
    // the user typed.
    text = QInputDialog::getText(parent, TableNameDialog::tr("数据库表名"), TableNameDialog::tr("表名:"),
                                 QLineEdit::Normal, text, &accepted);
    if (!accepted || text.isEmpty()) return QString();
    const QString refusal = measurementTableNameRefusal(text, QSqlDatabase::database());
    if (refusal.isEmpty()) return text;
    QMessageBox::warning(parent, TableNameDialog::tr("数据库表名"),
                         TableNameDialog::tr("表名 %1 不能使用：\n%2").arg(text, refusal));
  }
}

}  // namespace table_name_dialog
