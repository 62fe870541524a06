#include "notify_manager.h"

#include "notify.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kToastWidthPx = 300;
constexpr int kToastHeightPx = 60;
// Toasts keep 10 px from the right and bottom edges and 20 px between each other.
constexpr int kRightOffsetPx = 310;
constexpr int kBottomOffsetPx = 70;
constexpr int kPitchPx = 80;
constexpr int kSlideMs = 300;

QRect availableArea() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}
}  // namespace

NotifyManager::NotifyManager(QObject *parent) : QObject(parent) {}

NotifyManager::~NotifyManager() {
  // Toasts have no parent; without this they would outlive the window that posted them.
  qDeleteAll(m_shown);
}

void NotifyManager::notify(const QString &title, const QString &body, const QString &icon, const QString &url,
                           int id, Lines lines) {
  if (!isAcceptable(body, id)) return;
  m_queue.append(NotifyRecord{icon, title, body, url, id, lines});
  showNext();
}

void NotifyManager::setMaxCount(int count) { m_maxCount = count; }
void NotifyManager::setMaxSameCount(int count) { m_maxSameCount = count; }
void NotifyManager::setDisplayTime(int displayTimeMs) { m_displayTimeMs = displayTimeMs; }

bool NotifyManager::isSameNotification(int id, const QString &body, int otherId, const QString &otherBody) {
  if (id == -1 || otherId == -1) return body == otherBody;
  return id == otherId;
}

bool NotifyManager::acceptsDuplicates(int queuedMatches, int shownMatches, int maxSameCount) {
  if (queuedMatches > 0 && shownMatches > 1) return false;
  return queuedMatches <= maxSameCount;
}

bool NotifyManager::isAcceptable(const QString &body, int id) const {
  int queued = 0;
  for (const NotifyRecord &record : m_queue)
    if (isSameNotification(id, body, record.id, record.body)) ++queued;
  int shown = 0;
  for (const Notify *toast : m_shown)
    if (isSameNotification(id, body, toast->id(), toast->body())) ++shown;
  return acceptsDuplicates(queued, shown, m_maxSameCount);
}

QPoint NotifyManager::slotPosition(const QRect &available, int index) {
  return QPoint(available.right() - kRightOffsetPx, available.bottom() - kBottomOffsetPx - kPitchPx * index);
}

QPoint NotifyManager::stackedPosition(const QRect &available, const QList<int> &below, int height) {
  // The gap between two toasts is what the pitch leaves of a toast of the usual height.
  constexpr int gapPx = kPitchPx - kToastHeightPx;
  int top = available.bottom() - (kBottomOffsetPx - kToastHeightPx) - height;
  for (const int under : below) top -= under + gapPx;
  return QPoint(available.right() - kRightOffsetPx, top);
}

QPoint NotifyManager::positionOf(const QRect &available, int index, int height) const {
  QList<int> below;
  for (int i = 0; i < index && i < m_shown.size(); ++i) below << m_shown.at(i)->height();
  return stackedPosition(available, below, height);
}

void NotifyManager::showNext() {
  if (m_shown.size() >= m_maxCount || m_queue.isEmpty()) return;
  const NotifyRecord record = m_queue.takeFirst();

  auto *toast = new Notify(m_displayTimeMs);
  toast->setIcon(record.icon);
  toast->setTitle(record.title);
  toast->setBody(record.body);
  toast->setUrl(record.url);
  toast->setId(record.id);
  toast->setWholeText(record.lines == Lines::Whole);
  const int height =
      record.lines == Lines::Whole ? toast->wholeTextHeight(kToastWidthPx, kToastHeightPx) : kToastHeightPx;
  toast->setFixedSize(kToastWidthPx, height);
  toast->move(positionOf(availableArea(), m_shown.size(), height));
  toast->fadeIn();
  m_shown.append(toast);
  // The toast is the sender, so it is alive whenever the handler runs.
  connect(toast, &Notify::disappeared, this, [this, toast] { onNotifyDisappeared(toast); });
}

void NotifyManager::rearrange() {
  const QRect available = availableArea();
  for (int i = 0; i < m_shown.size(); ++i) {
    Notify *toast = m_shown.at(i);
    // A child of the manager; it stops by itself should the toast be deleted while it runs.
    auto *animation = new QPropertyAnimation(toast, "pos", this);
    animation->setDuration(kSlideMs);
    animation->setStartValue(toast->pos());
    animation->setEndValue(positionOf(available, i, toast->height()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

void NotifyManager::onNotifyDisappeared(Notify *notify) {
  m_shown.removeOne(notify);
  rearrange();
  // From a full screen the next toast enters the top slot once the others have slid down.
  if (m_shown.size() == m_maxCount - 1)
    QTimer::singleShot(kSlideMs, this, &NotifyManager::showNext);
  else
    showNext();
  notify->deleteLater();
}
