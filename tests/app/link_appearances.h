#pragma once
// What the user saw come up of the link, for the window's outage tests: the ids of the toasts
// and how often the busy box appeared, counted from their Show events from construction on.

#include "notify.h"
#include "orvix_scan_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>

class Appearances : public QObject {
 public:
  explicit Appearances(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }
  ~Appearances() override { qApp->removeEventFilter(this); }
  QList<int> toastIds;
  int busyBoxShows = 0;
  // The toasts of reconnection states (ids 19 to 27), in the order they appeared.
  QList<int> reconnectionToasts() const {
    QList<int> ids;
    for (int id : toastIds)
      if (id >= 19 && id <= 27) ids << id;
    return ids;
  }
  // "toasts [ids], busy box shown n times", for a failure's message.
  QString text() const {
    QStringList ids;
    for (int id : toastIds) ids << QString::number(id);
    return QStringLiteral("toasts [%1], busy box shown %2 times").arg(ids.join(QLatin1Char(' '))).arg(busyBoxShows);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      if (auto *toast = qobject_cast<Notify *>(watched)) toastIds << toast->id();
      if (qobject_cast<OrvixScanDialog *>(watched)) ++busyBoxShows;
    }
    return false;
  }
};
