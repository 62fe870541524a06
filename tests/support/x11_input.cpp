#include "x11_input.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace x11input {

bool xdotool(const QStringList &arguments, QString *output, int timeoutMs) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  const bool ok = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0;
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  return ok;
}

QString waitForWindow(const QString &title, qint64 pid) {
  QStringList arguments{"search", "--sync", "--onlyvisible"};
  if (pid > 0) arguments << "--all" << "--pid" << QString::number(pid);
  arguments << "--name" << title;
  QString ids;
  if (!xdotool(arguments, &ids)) return QString();
  QTest::qWait(500);  // mapped is not yet ready for input
  return ids.section(QLatin1Char('\n'), 0, 0);
}

bool pressKey(const QString &window, const char *key) {
  return xdotool({"windowfocus", "--sync", window, "key", QLatin1String(key)});
}

int visibleWindows(qint64 pid) {
  QString ids;
  xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}, &ids, 5000);
  return ids.isEmpty() ? 0 : ids.split(QLatin1Char('\n')).size();
}

namespace {
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
  xcb_intern_atom_reply_t *reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  std::free(reply);
  return result;
}
}  // namespace

bool requestClose(const QString &window) {
  bool ok = false;
  const xcb_window_t id = window.toUInt(&ok);
  if (!ok) return false;
  // A connection of its own to the display the program runs on, closed again when sent.
  xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = atom(connection, "WM_PROTOCOLS");
  message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
  xcb_flush(connection);
  xcb_disconnect(connection);
  return true;
}

}  // namespace x11input
