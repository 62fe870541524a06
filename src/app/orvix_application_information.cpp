#include "orvix_application_information.h"

#include <QLocale>

namespace {
// Set while the program's static objects are initialised, from this file's compile date.
const QDate g_buildDate = OrvixApplicationInformation::parseCompileDate(QStringLiteral(__DATE__));
}  // namespace

OrvixApplicationInformation *OrvixApplicationInformation::s_instance = nullptr;

// Creation takes no lock, so the first call must not race with another thread's.
OrvixApplicationInformation *OrvixApplicationInformation::instance() {
  if (!s_instance) s_instance = new OrvixApplicationInformation;
  return s_instance;
}

OrvixApplicationInformation::~OrvixApplicationInformation() {
  // Lets a later instance() create a new object instead of returning a deleted one.
  if (s_instance == this) s_instance = nullptr;
}

QDate OrvixApplicationInformation::parseCompileDate(const QString &compileDate) {
  QString text = compileDate;
  // "May  7 2022" becomes "May 07 2022" to fit "dd"; "May 27 2022" passes unchanged.
  text.replace(QStringLiteral("  "), QStringLiteral(" 0"));
  // Month names in __DATE__ are English whatever the system's locale; text that does not match
  // gives an invalid date.
  return QLocale(QLocale::English).toDate(text, QStringLiteral("MMM dd yyyy"));
}

QString OrvixApplicationInformation::version() const { return QStringLiteral("0.3.11"); }

QString OrvixApplicationInformation::buildTime() const {
  // Both halves change only when this file is recompiled.
  return g_buildDate.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + QStringLiteral(__TIME__);
}

QString OrvixApplicationInformation::organization() const { return QStringLiteral("MARIVO"); }

QString OrvixApplicationInformation::product() const { return QStringLiteral("KVLIDAR"); }

QString OrvixApplicationInformation::email() const { return QStringLiteral("support@marivo.example"); }

QString OrvixApplicationInformation::website() const { return QStringLiteral("https://www.marivo.example"); }

QString OrvixApplicationInformation::legalNotice() const {
  return QStringLiteral("Copyright (C) %1 MARIVO. All rights reserved.")
      .arg(g_buildDate.toString(QStringLiteral("yyyy")));
}
