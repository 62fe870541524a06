/*
 * Offers each style key of the factory as an action in one exclusive group; setAppStyle() goes
 * through those actions too, so applyAppStyle() is the one place that switches the style.
 */
#include "qt_app_style_api.h"

#include "choice_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

QtAppStyleApi *QtAppStyleApi::self = nullptr;

QtAppStyleApi *QtAppStyleApi::instance() {
  if (!self) new QtAppStyleApi;
  return self;
}

QtAppStyleApi::QtAppStyleApi() {
  self = this;
  group = new QActionGroup(this);
  group->setExclusive(true);
  for (const QString &key : QStyleFactory::keys()) {
    QAction *action = newChoiceAction(key, key, group, nullptr);
    styleActions.append(action);
    connect(action, &QAction::triggered, this, &QtAppStyleApi::applyAppStyle);
  }
}

void QtAppStyleApi::setAppStyle(const QString &name) {
  // With no styles at all, value(0) yields an empty text where an index would be out of range.
  triggerChoice(styleActions, name.isEmpty() ? QStyleFactory::keys().value(0) : name);
}

void QtAppStyleApi::applyAppStyle() {
  const QString key = sendingChoice(sender());
  if (key.isEmpty()) return;
  // The factory names the style or gives nothing; the application takes ownership of it.
  if (!QApplication::setStyle(key)) return;
  // Reached only after a successful switch.
  emit appStyleChanged(key);
}
