#pragma once
// Answers for the boxes and the file dialog that the results browser opens, and a recorder of
// the URLs handed to the desktop services (so that no test opens a real application).

#include "modal_answerer.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QUrl>

// Presses 'button' in every message box; types 'fileName' into a file dialog.
inline ModalAnswerer::Answer answerWith(QMessageBox::StandardButton button, const QString &fileName = QString()) {
  return [button, fileName](QWidget *modal) {
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      if (QAbstractButton *pressed = box->button(button)) pressed->click();
      else ModalAnswerer::accept(box);
    } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
      if (fileName.isEmpty()) {
        dialog->reject();
      } else {
        // Typed into the name field, as a person would. selectFile() leaves the field alone once
        // it has the focus, which a shown dialog gets at a moment of its own: accepting the
        // folder's name then only opens the folder, and the dialog stays open.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) name->setText(fileName);
        else dialog->selectFile(fileName);
        static_cast<QDialog *>(dialog)->accept();
      }
    }
  };
}

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};
