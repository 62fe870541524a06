#pragma once
// Finds a form's widget by its object name. A missing widget ends the test run at once: the form
// changed, and a null pointer would only fail later and less clearly.

#include <QLatin1String>
#include <QWidget>

template <class T = QWidget>
T *child(QWidget *parent, const char *name) {
  T *widget = parent->findChild<T *>(QLatin1String(name));
  if (!widget) qFatal("no widget %s", name);
  return widget;
}
