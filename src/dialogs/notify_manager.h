#pragma once
// The program's toast queue. Every toast goes through notify(): requests wait in arrival order,
// surplus duplicates are dropped, at most maxCount toasts are on screen, stacked upward from the
// bottom-right corner of the primary screen's available area, and the others slide down when one
// goes. GUI thread only.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class Notify;

class NotifyManager : public QObject {
  Q_OBJECT
 public:
  // How a toast shows its texts: cut to one line each, or whole on as many lines as they take
  // (the toast then as high as they make it; for texts whose every word matters, a file name).
  enum class Lines { One, Whole };

  struct NotifyRecord {
    QString icon;   // image path (a resource path in every current use)
    QString title;  // bold first line
    QString body;   // second line; the duplicate key while id is -1
    QString url;    // opened on a click; empty when there is nothing to open
    int id = -1;    // duplicate key; -1 compares by body instead
    Lines lines = Lines::One;
  };

  explicit NotifyManager(QObject *parent = nullptr);
  // Discards the waiting requests and closes the toasts still on screen.
  ~NotifyManager() override;

  void notify(const QString &title, const QString &body, const QString &icon, const QString &url, int id,
              Lines lines = Lines::One);

  void setMaxCount(int count);
  void setMaxSameCount(int count);
  // Applies to toasts created afterwards.
  void setDisplayTime(int displayTimeMs);

  // The duplicate rule for a request (true to accept), against the queue and the screen.
  bool isAcceptable(const QString &body, int id) const;

  const QList<NotifyRecord> &queuedRecords() const { return m_queue; }
  // Toasts on screen in stacking order, the lowest (oldest) first.
  const QList<Notify *> &shownNotifies() const { return m_shown; }

  // Whether a waiting or shown toast (otherId, otherBody) counts as the same as a request: by body
  // when either id is -1, by id otherwise.
  static bool isSameNotification(int id, const QString &body, int otherId, const QString &otherBody);
  // The acceptance bound, given the matching requests already queued and matching toasts shown.
  static bool acceptsDuplicates(int queuedMatches, int shownMatches, int maxSameCount);
  // Top-left corner of stacking slot 'index' (0 lowest) in the available area 'available'.
  static QPoint slotPosition(const QRect &available, int index);
  // Top-left corner of a toast 'height' high with the toasts 'below' (their heights) under it:
  // slot positions when every toast has the usual height.
  static QPoint stackedPosition(const QRect &available, const QList<int> &below, int height);

 private:
  void showNext();
  void rearrange();
  void onNotifyDisappeared(Notify *notify);
  // Where the shown toast 'index' goes, above those before it.
  QPoint positionOf(const QRect &available, int index, int height) const;

  QList<NotifyRecord> m_queue;
  QList<Notify *> m_shown;
  int m_maxCount = 6;
  int m_maxSameCount = 2;
  int m_displayTimeMs = 5000;
};
