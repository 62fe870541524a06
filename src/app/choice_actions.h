#pragma once
// What the theme and the style lists share: one checkable action per choice in an exclusive
// group, the choice named by the action's object name.

#include <QList>
#include <QString>

class QAction;
class QActionGroup;
class QObject;

// A checkable action with the given text and object name in the exclusive group; parent may be
// null (the caller then keeps it alive).
QAction *newChoiceAction(const QString &text, const QString &choice, QActionGroup *group, QObject *parent);

// Checks every action whose object name is 'choice' and emits its triggered(false), as a click
// on it would.
void triggerChoice(const QList<QAction *> &actions, const QString &choice);

// The object name of the action that sent the signal being handled; empty when the sender is
// not an action.
QString sendingChoice(QObject *sender);
