/*
 * Each check compares a report with the remembered one, then stores it in its place.
 */
#include "device_notices.h"

#include "driver_interface.h"

QStringList DeviceNotices::newFaults(const QStringList &faults, bool blockFilled) {
  if (faults.isEmpty() && !blockFilled) return {};
  QStringList news;
  for (const QString &fault : faults)
    if (!m_faults.contains(fault)) news << fault;
  // Replaced, not merged: after {A, B}, a scan showing just B forgets A, so a later A is news
  // again.
  m_faults = faults;
  return news;
}

bool DeviceNotices::autoConnectStateIsNews(int state) {
  if (state == kvlidar::AutoConnectDone) m_parsingState.reset();
  const bool news = m_autoConnectState != state;
  m_autoConnectState = state;
  return news;
}

bool DeviceNotices::parsingStateIsNews(int state) {
  const bool news = m_parsingState != state;
  m_parsingState = state;
  return news;
}

void DeviceNotices::restart() {
  m_stopped = false;
  m_faults.clear();
  m_autoConnectState.reset();
  m_parsingState.reset();
}
