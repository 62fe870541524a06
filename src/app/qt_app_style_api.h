#pragma once
// The widget styles Qt's style factory offers, one checkable action per style key, and the
// switch of the application style. GUI thread only.

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QActionGroup;

class QtAppStyleApi : public QObject {
  Q_OBJECT
 public:
  // The single object, created on first use; it lives until the process ends.
  static QtAppStyleApi *instance();

  QList<QAction *> actions() const { return styleActions; }

  // Checks and triggers every action whose style key is 'name'; an empty name means the
  // factory's first key. A key this platform lacks changes nothing.
  void setAppStyle(const QString &name);

 signals:
  void appStyleChanged(QString appStyleName);

 public slots:
  // Connected to every style action's triggered(); the action's object name is the style key.
  void applyAppStyle();

 private:
  QtAppStyleApi();

  // Not owned by anything: they live, like this object, until the process ends.
  QList<QAction *> styleActions;
  QActionGroup *group = nullptr;
  static QtAppStyleApi *self;
};
