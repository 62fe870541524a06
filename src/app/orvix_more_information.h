#pragma once
// The information dialog of the Help menu: the user manual, the open-source acknowledgements
// (empty), the release history and the developers, in four tabs. Modal, with a normal frame;
// closing it only hides it, so it opens again on the tab that was current.

#include <QDialog>

#include <memory>

namespace Ui {
class OrvixMoreInformation;
}

class OrvixMoreInformation : public QDialog {
  Q_OBJECT
 public:
  explicit OrvixMoreInformation(QWidget *parent = nullptr);
  ~OrvixMoreInformation() override;

 private:
  // The manual that suits the stored language, read once: a later choice shows after a restart.
  void loadManual();
  QString releaseHistory() const;
  QString developers() const;

  std::unique_ptr<Ui::OrvixMoreInformation> ui;
};
