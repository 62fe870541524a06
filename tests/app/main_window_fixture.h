#pragma once
// A main window wired to an RV7 emulator on a pseudo-terminal, and recorders for what reaches
// the GUI thread: scans (with their arrival time and thread), connection looks and toasts.

#include "kv_lidar.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_main_window.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

// What the window's own queued signals deliver on the GUI thread, in arrival order: 'T' and 'F'
// for lidarConnectionSender(true / false), 'S' for a scan.
struct GuiRecord {
  QString events;
  QList<int> modules;
  QList<qint64> arrivalMs;
  bool offGuiThread = false;
  QElapsedTimer clock;
};

// Records on the GUI thread; 'context' lives there, so the window's signals from the pool thread
// arrive queued, behind the window's own slots.
inline void recordGui(OrvixMainWindow *window, QObject *context, GuiRecord &record) {
  record.clock.start();
  QObject::connect(window, &OrvixMainWindow::lidarScanDataSender, context, [&record](LaserScan scan) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) record.offGuiThread = true;
    record.events += QLatin1Char('S');
    record.modules.append(scan.moduleIndex);
    record.arrivalMs.append(record.clock.elapsed());
  });
  QObject::connect(window, &OrvixMainWindow::lidarConnectionSender, context,
                   [&record](bool connected) { record.events += connected ? QLatin1Char('T') : QLatin1Char('F'); });
}

// Collects the ids of every toast the window queues or shows, polling faster than a toast lives.
class ToastRecorder : public QObject {
 public:
  explicit ToastRecorder(NotifyManager *manager) : m_manager(manager) {
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(5);
  }
  QSet<int> ids() {
    poll();
    return m_ids;
  }
  QStringList bodies() {
    poll();
    return m_bodies;
  }

 private:
  void poll() {
    for (const NotifyManager::NotifyRecord &record : m_manager->queuedRecords()) add(record.id, record.body);
    for (Notify *toast : m_manager->shownNotifies()) add(toast->id(), toast->body());
  }
  void add(int id, const QString &body) {
    m_ids.insert(id);
    if (!body.isEmpty() && !m_bodies.contains(body)) m_bodies.append(body);
  }
  NotifyManager *m_manager;
  QTimer m_timer;
  QSet<int> m_ids;
  QStringList m_bodies;
};
