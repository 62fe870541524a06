#pragma once
// Receives the addresses the code under test hands to the desktop services, for a scheme the
// test registers it for (QDesktopServices::setUrlHandler(scheme, catcher, "open")), so that no
// browser starts.

#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};
