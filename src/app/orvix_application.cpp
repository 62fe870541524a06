#include "orvix_application.h"

#include "orvix_application_information.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "user_manual_dialog.h"
#include "window_placement.h"

#include <QIcon>
#include <QTimer>

namespace {
constexpr int kUpdateCheckDelayMs = 5000;
}  // namespace

OrvixApplication::OrvixApplication(int &argc, char **argv)
    : QApplication(argc, argv),
      m_languageKey(QStringLiteral("Universal/language")),
      m_lidarModeKey(QStringLiteral("Universal/lidarmode")) {
  // The first use of the settings object: its file is named after the executable, because the
  // application name below is set only afterwards.
  loadLanguage();
  setApplicationVersion(OrvixApplicationInformation::instance()->version());
  // The about box reads the build time from here.
  setProperty("buildTime", OrvixApplicationInformation::instance()->buildTime());
  setOrganizationName(QStringLiteral("MARIVO"));
  setOrganizationDomain(QStringLiteral("LIDAR"));
  setApplicationName(QStringLiteral("Scanvale"));
  setWindowIcon(QIcon(QStringLiteral(":/resources/images/KVLIDAR.png")));
  setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  setAttribute(Qt::AA_Use96Dpi, true);
  // From the first window on, none reaches past the screen, however long its texts.
  installEventFilter(new placement::ScreenFit(this));
  showUserManual();
  createMainWindow();
  QTimer::singleShot(kUpdateCheckDelayMs, Qt::CoarseTimer, [this] { checkForUpdateOnStart(); });
}

OrvixApplication::~OrvixApplication() {
  delete m_mainWindow;
  m_mainWindow = nullptr;
  removeTranslator(&m_orvixTranslator);
  removeTranslator(&m_qtTranslator);
  removeTranslator(&m_qtBaseTranslator);
}

OrvixApplication *OrvixApplication::instance() { return qobject_cast<OrvixApplication *>(QCoreApplication::instance()); }

CKvLidar *OrvixApplication::lidar() const { return m_mainWindow ? &m_mainWindow->lidarRef() : nullptr; }

QString OrvixApplication::languageCode(const QString &stored, const QLocale &systemLocale) {
  if (!stored.isEmpty()) return stored.section(QLatin1Char('-'), 0, 0);
  return systemLocale.country() == QLocale::China ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

void OrvixApplication::loadLanguage() {
  const QString code = languageCode(OrvixSettings::instance()->value(m_languageKey).toString(), QLocale());
  // Installed later means consulted first: the program's catalogue wins over Qt's. A catalogue
  // that does not load leaves its translator empty, and the source texts show.
  const struct {
    QTranslator *translator;
    QString path;
  } catalogues[] = {
      {&m_qtBaseTranslator, QStringLiteral(":/translations/qt/qtbase_%1.qm").arg(code)},
      {&m_qtTranslator, QStringLiteral(":/translations/qt/qt_%1.qm").arg(code)},
      {&m_orvixTranslator, QStringLiteral(":/translations/orvix/Orvix_%1.qm").arg(code)},
  };
  for (const auto &catalogue : catalogues) {
    removeTranslator(catalogue.translator);
    (void)catalogue.translator->load(catalogue.path);
    installTranslator(catalogue.translator);
  }
}

void OrvixApplication::createMainWindow() {
  m_mainWindow = new OrvixMainWindow;
  // Its place is after the Options menu, where the menu builder puts it; without that builder
  // it is the only menu, and either way it exists once.
  m_mainWindow->createLanguageMenu();
  m_mainWindow->showMaximized();
}

void OrvixApplication::showUserManual() {
  UserManualDialog manual;
  if (!manual.shouldShow()) return;
  manual.showMaximized();
  manual.exec();
}

void OrvixApplication::checkForUpdateOnStart() {
  if (OrvixSettings::instance()->enableAutoCheckForUpdate()) emit checkForUpdate();
}
