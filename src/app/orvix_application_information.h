#pragma once
// The program's identity texts: version, build time, organisation, product and the maker's
// contact lines. One object for the whole run, created on first use.

#include <QDate>
#include <QObject>
#include <QString>

class OrvixApplicationInformation : public QObject {
  Q_OBJECT
 public:
  // Created on first use with no parent; lives until the process ends.
  static OrvixApplicationInformation *instance();
  ~OrvixApplicationInformation() override;

  QString version() const;
  // "yyyy/MM/dd hh:mm:ss" of the build.
  QString buildTime() const;
  QString organization() const;
  QString product() const;
  QString email() const;
  QString website() const;
  QString legalNotice() const;

  // The compiler's date text ("May 27 2022", a day below 10 padded with a blank) as a date.
  static QDate parseCompileDate(const QString &compileDate);

 private:
  OrvixApplicationInformation() = default;
  static OrvixApplicationInformation *s_instance;
};
