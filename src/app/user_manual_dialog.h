#pragma once
// The user manual shown at start-up, before the main window, in the chosen language, until the
// user ticks "do not show again" and confirms with OK. Frameless: it moves by a drag on its own
// area and resizes at a 4-pixel border. Its language menu stores the same setting as the start
// dialog's and the main window's, and switches the manual at once.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class UserManualDialog;
}
class FramelessWindowDrag;

class UserManualDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UserManualDialog(QWidget *parent = nullptr);
  ~UserManualDialog() override;

  bool shouldShow() const;
  void loadShowSetting();
  void saveShowSetting();
  // Shows the manual in the language the program runs in (chosenLanguage); does nothing while
  // the box is ticked.
  void loadManual();
  // The manual for a language text ("code-name" or a code): English when it contains "en",
  // Chinese otherwise.
  static QString manualPath(const QString &storedLanguage);

 private slots:
  void initLanguageMenu();
  void installLanguage();
  void on_okBtn_clicked();

 private:
  std::unique_ptr<Ui::UserManualDialog> ui;
  FramelessWindowDrag *m_drag = nullptr;
  const QString m_showUserKey;
};
