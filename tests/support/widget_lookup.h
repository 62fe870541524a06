#pragma once
// Finds a form's widget by its object name, and a menu's entry by the texts a user reads on the
// way to it; chooses an entry of a pop-up menu as a user does. A missing widget or entry ends the
// test run at once: the form or the menus changed, and a null pointer would only fail later and
// less clearly.

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QLatin1String>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <QWidget>

template <class T = QWidget>
T *child(QWidget *parent, const char *name) {
  T *widget = parent->findChild<T *>(QLatin1String(name));
  if (!widget) qFatal("no widget %s", name);
  return widget;
}

// The entry of 'menu' with this text.
inline QAction *menuEntry(QMenu *menu, const QString &text) {
  for (QAction *action : menu->actions())
    if (action->text() == text) return action;
  qFatal("no entry %s in menu %s", qPrintable(text), qPrintable(menu->title()));
  return nullptr;
}

// The entry a user reaches through 'path' from the menus of a menu bar: the first text is a
// menu's title, the last the entry's, those between name submenus.
inline QAction *menuEntry(const QList<QMenu *> &menus, const QStringList &path) {
  QMenu *menu = nullptr;
  for (QMenu *candidate : menus)
    if (candidate && !path.isEmpty() && candidate->title() == path.first()) menu = candidate;
  if (!menu) qFatal("no menu %s", qPrintable(path.value(0)));
  QAction *action = nullptr;
  for (int i = 1; i < path.size(); ++i) {
    action = menuEntry(menu, path.at(i));
    if (i + 1 < path.size()) {
      menu = action->menu();
      if (!menu) qFatal("entry %s has no submenu", qPrintable(path.at(i)));
    }
  }
  if (!action) qFatal("no entry named below menu %s", qPrintable(path.value(0)));
  return action;
}

// Runs 'open', which shows a pop-up menu and waits for it (as QMenu::exec does), and chooses the
// pop-up's entry with this text once it is shown.
template <class Open>
void chooseInPopup(Open open, const QString &text) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!popup) return;
    poll.stop();
    QAction *action = menuEntry(popup, text);
    popup->close();
    action->trigger();
  });
  poll.start(10);
  open();
}
