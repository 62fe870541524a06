#pragma once
// Driving another program's windows in a real X server as a person would: keys and clicks sent
// with xdotool, and the close request a window manager sends when its close button is pressed.
// Also what a window manager tells about the windows it manages: their stacking order, their
// states and the names its window list shows.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

namespace x11input {

// Runs xdotool with the arguments; whether it succeeded, and its standard output.
bool xdotool(const QStringList &arguments, QString *output = nullptr, int timeoutMs = 20000);

// The first visible window whose title matches 'title' (a regular expression), waiting for it;
// with a process id, only that process's windows. Empty when none appears.
QString waitForWindow(const QString &title, qint64 pid = 0);

// A key pressed in the given window, as a person would after clicking into it.
bool pressKey(const QString &window, const char *key);

// The number of visible windows of a process (top-level windows and open menus).
int visibleWindows(qint64 pid);

// Asks the window to close as a window manager does (WM_DELETE_WINDOW); true when sent.
bool requestClose(const QString &window);

// The windows the window manager manages, bottom first (_NET_CLIENT_LIST_STACKING of the root
// window); empty without a window manager.
QVector<quint32> managedStacking();

// The names of the atoms in a window's _NET_WM_STATE ("_NET_WM_STATE_ABOVE", ...).
QStringList windowStates(quint32 window);

// The window's name as window lists show it (_NET_WM_NAME, UTF-8).
QString windowListName(quint32 window);

// Where the window's inside lies on the screen as the X server has it (the root's coordinates),
// whatever the program has yet heard of it; empty when the server does not know the window.
QRect serverGeometry(quint32 window);
// The same of the window manager's frame around it (the window itself while it has none).
QRect serverFrameGeometry(quint32 window);

}  // namespace x11input
