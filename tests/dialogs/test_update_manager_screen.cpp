// What a person sees of the update dialog after a check against a loopback HTTPS server,
// grabbed from a real X server: a newer release with its notes and downloads, and a failed check.
#include "orvix_update_manager.h"

#include "screenshot.h"
#include "test_environment.h"
#include "update_check_rig.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Whether the widget's area in the grabbed window holds a pixel of about this colour.
bool holdsColour(const QImage &image, const QWidget *window, const QWidget *widget, const QColor &colour) {
  // Widget coordinates start at the client area, while the image is taken to start at the window
  // frame's corner, so the frame's thickness is added. With the frame at (100, 100), the client
  // area at (108, 130) and the widget at (20, 40), the scan starts at (28, 70).
  const QRect area(widget->mapTo(window, QPoint(0, 0)) + (window->geometry().topLeft() - window->frameGeometry().topLeft()),
                   widget->size());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Each channel may be off by at most 59, which lets smoothed glyph edges count. For pure
      // red, (200, 40, 40) matches, while a white background fails on green and blue.
      if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60 &&
          qAbs(c.blue() - colour.blue()) < 60)
        return true;
    }
  return false;
}

}  // namespace

class TestUpdateManagerScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  QTemporaryDir m_certificates;
  std::unique_ptr<QSettings> m_settings;
  std::unique_ptr<HttpsTestServer> m_server;
  // Reads its feed address from m_settings when a check starts, so it must not outlive them;
  // declared last, it is also destroyed first.
  std::unique_ptr<OrvixUpdateManager> m_dialog;

  // True means only that the check ended before the wait ran out; a failed check returns true as
  // well, so callers must test the outcome themselves.
  bool checkAgainst(const HttpsTestServer::Reply &reply) {
    serveFeed(*m_settings, *m_server, reply);
    return runCheck(*m_dialog);
  }

 private slots:
  void initTestCase() {
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    // The version the feed is compared with: v0.4.0 is newer because 4 beats 3 in the second part,
    // whatever the third says.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.11"));
    QString error;
    QVERIFY2(HttpsTestServer::makeCertificates(m_certificates.path(), &error), qPrintable(error));
  }
  void init() {
    // The file is not cleared between tests; checkAgainst overwrites the feed address before each
    // check.
    m_settings = std::make_unique<QSettings>(m_env.workDir() + "/update.ini", QSettings::IniFormat);
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY(m_server->start(m_certificates.path()));
    // The trusted CA list is copied from the server, so the server has to exist first.
    m_dialog = trustingDialog(*m_settings, *m_server);
  }
  void cleanup() {
    m_dialog.reset();
    m_server.reset();
  }

  void newerRelease() {
    QJsonArray assets;
    for (const char *url : {"https://releases.scanvale.example/v0.4.0/scanvale-0.4.0-setup.exe",
                            "https://releases.scanvale.example/v0.4.0/scanvale-0.4.0-setup.exe.sha256"})
      assets.append(QJsonObject{{"browser_download_url", url}});
    HttpsTestServer::Reply reply;
    reply.body = QJsonDocument(QJsonObject{
                                   {"html_url", "https://releases.scanvale.example/v0.4.0"},
                                   {"name", "v0.4.0"},
                                   {"assets", assets},
                                   {"body", "Accuracy test with a verdict per scan\\r\\nZero-angle save for "
                                            "quarter-degree devices\\r\\nFaster polar views"},
                                   {"tarball_url", "https://releases.scanvale.example/v0.4.0/source.tar.gz"},
                                   {"zipball_url", "https://releases.scanvale.example/v0.4.0/source.zip"},
                               })
                     .toJson();
    QVERIFY(checkAgainst(reply));
    QVERIFY(m_dialog->isVisible());
    const QImage image = screenshot::grabScreen(m_dialog.get());
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("update_manager_newer")).isEmpty());
    QVERIFY(holdsColour(image, m_dialog.get(), child<QLabel>(m_dialog.get(), "newVersionLabel"), Qt::red));
    QVERIFY(holdsColour(image, m_dialog.get(), child<QLabel>(m_dialog.get(), "currentVersionLabel"), Qt::blue));
    // Two headings count as rows: "Windows" with the installer and its checksum, then the source
    // heading with the tarball and zipball, 3 + 3 = 6.
    QCOMPARE(child<QListWidget>(m_dialog.get(), "downloadListListWidget")->count(), 6);
  }

  // The longest failure line: a certificate of an unknown CA, with both of its faults named.
  void failedCheck() {
    // Only the server is replaced. The dialog from init() still trusts the first server's CA
    // alone, so this certificate is refused.
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY(m_server->start(m_certificates.path(), HttpsTestServer::Certificate::UnknownCa));
    HttpsTestServer::Reply reply;
    // Never delivered, as the handshake fails first. If it were, it would parse as a release
    // without a name and show the dialog, which the isHidden() check below would catch.
    reply.body = "{}";
    QVERIFY(checkAgainst(reply));
    QVERIFY(m_dialog->isHidden());
    const QImage image = screenshot::grabScreen(m_dialog.get());
    QVERIFY(!screenshot::save(image, QStringLiteral("update_manager_failed")).isEmpty());
    QLabel *info = child<QLabel>(m_dialog.get(), "infoLabel");
    QVERIFY(holdsColour(image, m_dialog.get(), info, Qt::red));
    // Wrapped inside the dialog, not cut at its edge.
    QVERIFY(info->wordWrap());
    QVERIFY(m_dialog->rect().contains(info->geometry()));
  }
};

// Creates the QApplication before the test object, then runs init() and cleanup() around each test
// but initTestCase() once.
QTEST_MAIN(TestUpdateManagerScreen)
#include "test_update_manager_screen.moc"
