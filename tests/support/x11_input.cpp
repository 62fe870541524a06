/*
 * Drives windows in two ways: searches and key presses run the xdotool program, while close
 * requests and questions about properties and geometry go to the X server through xcb. Window ids
 * are decimal strings on the xdotool side and numbers on the xcb side; requestClose() converts
 * between them. Each question opens a connection for itself and closes it on return, so no state
 * is kept between calls. Failures come back as false or empty values and leave the verdict to the
 * test.
 */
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
  // A program that cannot start or runs past the timeout fails the first condition; a crash fails
  // the second, since its exit code means nothing.
  const bool ok = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0;
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  return ok;
}

QString waitForWindow(const QString &title, qint64 pid) {
  QStringList arguments{"search", "--sync", "--onlyvisible"};
  // By default xdotool accepts a window that meets either condition; --all demands that process id
  // and title both match.
  if (pid > 0) arguments << "--all" << "--pid" << QString::number(pid);
  arguments << "--name" << title;
  QString ids;
  if (!xdotool(arguments, &ids)) return QString();
  QTest::qWait(500);  // mapped is not yet ready for input
  // A search may print several ids, one per line; the first is taken.
  return ids.section(QLatin1Char('\n'), 0, 0);
}

bool pressKey(const QString &window, const char *key) {
  return xdotool({"windowfocus", "--sync", window, "key", QLatin1String(key)});
}

int visibleWindows(qint64 pid) {
  QString ids;
  xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}, &ids, 5000);
  // The call's success is not looked at: no output counts as zero windows. The empty case needs
  // its own branch because splitting an empty string gives a list of one element.
  return ids.isEmpty() ? 0 : ids.split(QLatin1Char('\n')).size();
}

namespace {
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
  // The 0 lets the server create an atom that does not exist yet. The reply is allocated by xcb
  // and has to be freed here.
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
  // xcb_connect() returns an object even when connecting fails, so the error is asked for
  // separately and the object is still disconnected.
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
  // With an empty event mask the server delivers the event to the client that created the window.
  xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
  // The event sits in the connection's buffer until flushed, so this has to come before the
  // disconnect.
  xcb_flush(connection);
  xcb_disconnect(connection);
  return true;
}

namespace {
// One connection to the display the test runs on for each question, closed again when answered.
class Display {
 public:
  Display() : m_connection(xcb_connect(nullptr, nullptr)) {}
  ~Display() { xcb_disconnect(m_connection); }
  bool ok() const { return !xcb_connection_has_error(m_connection); }
  xcb_connection_t *connection() const { return m_connection; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }
  // The property's whole value, empty when the window lacks it.
  QByteArray property(xcb_window_t window, const char *name, xcb_atom_t type, int *format = nullptr) const {
    // The length is counted in units of four bytes: 1 << 16 asks for up to 262144 bytes.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(m_connection, name), type, 0, 1 << 16), nullptr);
    if (!reply) return QByteArray();
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    if (format) *format = reply->format;
    std::free(reply);
    return value;
  }
  QVector<quint32> words(xcb_window_t window, const char *name, xcb_atom_t type) const {
    int format = 0;
    const QByteArray value = property(window, name, type, &format);
    QVector<quint32> out;
    // Only a property stored in 32-bit units can be read as words; a window without the property
    // reports format 0 and gives an empty list. Twelve bytes in format 32 become three words.
    if (format != 32) return out;
    out.resize(value.size() / 4);
    std::memcpy(out.data(), value.constData(), size_t(out.size()) * 4);
    return out;
  }

 private:
  xcb_connection_t *m_connection;
};
}  // namespace

QVector<quint32> managedStacking() {
  const Display display;
  if (!display.ok()) return {};
  return display.words(display.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

QStringList windowStates(quint32 window) {
  const Display display;
  QStringList names;
  if (!display.ok()) return names;
  for (quint32 state : display.words(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
    xcb_get_atom_name_reply_t *reply =
        xcb_get_atom_name_reply(display.connection(), xcb_get_atom_name(display.connection(), state), nullptr);
    if (!reply) continue;
    names << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
  }
  return names;
}

QString windowListName(quint32 window) {
  const Display display;
  if (!display.ok()) return QString();
  return QString::fromUtf8(display.property(window, "_NET_WM_NAME", atom(display.connection(), "UTF8_STRING")));
}

namespace {
QRect geometryOnRoot(const Display &display, xcb_window_t window) {
  xcb_connection_t *c = display.connection();
  xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t *origin =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, display.root(), 0, 0), nullptr);
  QRect rect;
  // Both replies are needed: the geometry gives the size but a position relative to the parent,
  // the translation gives the origin on the root. If either is missing, the rectangle stays null.
  if (size && origin) rect = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
  std::free(size);
  std::free(origin);
  return rect;
}
}  // namespace

QRect serverGeometry(quint32 window) {
  const Display display;
  return display.ok() ? geometryOnRoot(display, window) : QRect();
}

QRect serverFrameGeometry(quint32 window) {
  const Display display;
  if (!display.ok()) return QRect();
  xcb_connection_t *c = display.connection();
  // The window manager's frame is the window's ancestor just below the root.
  xcb_window_t top = window;
  // Climbs one parent at a time. In a chain of window, frame and root it stops with 'top' at the
  // frame; a window directly below the root stops at once and is measured itself. An unknown
  // window gives no reply, hence the null rectangle.
  for (;;) {
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
    if (!tree) return QRect();
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == display.root() || parent == XCB_WINDOW_NONE) break;
    top = parent;
  }
  return geometryOnRoot(display, top);
}

}  // namespace x11input
