#pragma once
// The program's application object. Its constructor installs the translators for the chosen
// language, sets the program's identity, shows the start-up manual (before any other window)
// and creates the main window, shown maximized; the start dialog then reaches the main window's
// lidar through lidar(). The destructor deletes the main window, whose destructor stops a
// running acquisition.

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

class CKvLidar;
class OrvixMainWindow;

class OrvixApplication : public QApplication {
  Q_OBJECT
 public:
  OrvixApplication(int &argc, char **argv);
  ~OrvixApplication() override;

  // The running application object, or null when the process runs another one (tests).
  static OrvixApplication *instance();

  // The main window's lidar front class; null while there is no main window.
  CKvLidar *lidar() const;
  OrvixMainWindow *mainWindow() const { return m_mainWindow; }

  const QString &languageKey() const { return m_languageKey; }
  const QString &lidarModeKey() const { return m_lidarModeKey; }

  // Chooses the language (stored choice, else the system's country) and (re)loads and installs
  // Qt's two catalogues and the program's own for it. Texts already built keep their language.
  void loadLanguage();
  // The code of the catalogues to load: the stored "code-name" text up to its first '-', or,
  // with nothing stored, "zh_CN" in China and "en" anywhere else.
  static QString languageCode(const QString &stored, const QLocale &systemLocale);

  void createMainWindow();
  void showUserManual();
  void checkForUpdateOnStart();

 signals:
  void checkForUpdate();
  void ipSetting();

 private:
  const QString m_languageKey;
  const QString m_lidarModeKey;
  OrvixMainWindow *m_mainWindow = nullptr;
  QTranslator m_qtBaseTranslator;
  QTranslator m_qtTranslator;
  QTranslator m_orvixTranslator;
};
