/*
 * The object name carries the choice: set at creation, compared to find an action, read back in a
 * slot.
 */
#include "choice_actions.h"

#include <QAction>
#include <QActionGroup>

QAction *newChoiceAction(const QString &text, const QString &choice, QActionGroup *group, QObject *parent) {
  auto *action = new QAction(text, parent);
  action->setObjectName(choice);
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

void triggerChoice(const QList<QAction *> &actions, const QString &choice) {
  for (QAction *action : actions) {
    if (action->objectName() != choice) continue;
    // setChecked() emits toggled() but not triggered(), hence the explicit emit below.
    action->setChecked(true);
    emit action->triggered(false);
  }
}

QString sendingChoice(QObject *sender) {
  auto *action = qobject_cast<QAction *>(sender);
  return action ? action->objectName() : QString();
}
