// The update check against a loopback HTTPS server that the test starts, with a throw-away CA
// handed to the request's SSL configuration: what the dialog shows for each kind of release
// and for each way the request can fail, the version compare on its own, and the links it
// opens. Nothing leaves 127.0.0.1.
#include "orvix_update_manager.h"

#include "release_version.h"
#include "test_environment.h"
#include "update_check_rig.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslError>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

Q_DECLARE_METATYPE(HttpsTestServer::Certificate)

namespace {

QByteArray release(const QString &name, const QStringList &assets = {}, const QString &body = QString(),
                   const QString &htmlUrl = QStringLiteral("https://releases.scanvale.example/tag")) {
  QJsonArray assetArray;
  for (const QString &url : assets) assetArray.append(QJsonObject{{"browser_download_url", url}});
  return QJsonDocument(QJsonObject{{"html_url", htmlUrl},
                                   {"name", name},
                                   {"assets", assetArray},
                                   {"body", body},
                                   {"tarball_url", "https://releases.scanvale.example/src.tar.gz"},
                                   {"zipball_url", "https://releases.scanvale.example/src.zip"}})
      .toJson();
}

// Receives the addresses the dialog hands to the desktop services, instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl &url) { urls << url; }
};

}  // namespace

class TestUpdateManager : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  QTemporaryDir m_certificates;
  std::unique_ptr<QSettings> m_settings;
  std::unique_ptr<HttpsTestServer> m_server;
  std::unique_ptr<OrvixUpdateManager> m_dialog;
  UrlCatcher m_catcher;

  OrvixUpdateManager &d() { return *m_dialog; }
  QString infoText() { return child<QLabel>(m_dialog.get(), "infoLabel")->text(); }
  QLabel *label(const char *name) { return child<QLabel>(m_dialog.get(), name); }
  QPushButton *button(const char *name) { return child<QPushButton>(m_dialog.get(), name); }
  QProgressBar *progress() { return child<QProgressBar>(m_dialog.get(), "updateProgressBar"); }
  QListWidget *list() { return child<QListWidget>(m_dialog.get(), "downloadListListWidget"); }
  // Each row as the user reads it: its text, or the address in its download widget.
  QStringList rows() {
    QStringList texts;
    for (int i = 0; i < list()->count(); ++i) {
      QListWidgetItem *item = list()->item(i);
      auto *widget = qobject_cast<OrvixDownloadItemWidget *>(list()->itemWidget(item));
      texts << (widget ? QStringLiteral("↓ ") + widget->url() : item->text());
    }
    return texts;
  }

  void pointAt(const QUrl &url) { pointFeedAt(*m_settings, url); }
  void serve(const HttpsTestServer::Reply &reply) { serveFeed(*m_settings, *m_server, reply); }
  bool check() { return runCheck(d()); }

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.11"));
    QString error;
    QVERIFY2(HttpsTestServer::makeCertificates(m_certificates.path(), &error), qPrintable(error));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
  }
  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  }
  void init() {
    m_settings = std::make_unique<QSettings>(m_env.workDir() + "/update.ini", QSettings::IniFormat);
    m_settings->clear();
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY(m_server->start(m_certificates.path()));
    m_dialog = trustingDialog(*m_settings, *m_server);
    m_catcher.urls.clear();
  }
  void cleanup() {
    m_dialog.reset();
    m_server.reset();
    m_settings.reset();
  }

  // Before any check: the running version, nothing checked, an idle bar, no tip, empty notes and
  // list, the visit button off, the auto-check box as stored.
  void beforeAnyCheck() {
    m_settings->setValue(OrvixUpdateManager::kAutoCheckKey, true);
    m_dialog = std::make_unique<OrvixUpdateManager>(*m_settings);
    QCOMPARE(d().windowTitle(), QStringLiteral("检查更新"));
    QVERIFY(d().isModal());
    QCOMPARE(label("currentVersionLabel")->text(), QStringLiteral("0.3.11"));
    QCOMPARE(label("newVersionLabel")->text(), QStringLiteral("（未检测）"));
    QCOMPARE(progress()->maximum(), 100);
    QCOMPARE(progress()->value(), 0);
    QVERIFY(label("noNewVersionTipLabel")->isHidden());
    QVERIFY(child<QTextBrowser>(m_dialog.get(), "newVersionCommentsTextBrowser")->toPlainText().isEmpty());
    QCOMPARE(list()->count(), 0);
    QVERIFY(!button("visitWebPushButton")->isEnabled());
    QVERIFY(button("checkForUpdatePushButton")->isEnabled());
    QVERIFY(child<QCheckBox>(m_dialog.get(), "autoCheckForUpdateCheckBox")->isChecked());
    QVERIFY(d().isAutoCheckForUpdate());
    // Unticking stores false at once.
    child<QCheckBox>(m_dialog.get(), "autoCheckForUpdateCheckBox")->click();
    QCOMPARE(m_settings->value(OrvixUpdateManager::kAutoCheckKey).toBool(), false);
  }

  // A readable release shows the dialog by itself; only a later version lists downloads.
  void readableRelease_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer") << "v0.3.12" << "0.3.12" << true;
    QTest::newRow("newer major") << "v1.0.0" << "1.0.0" << true;
    QTest::newRow("equal") << "v0.3.11" << "0.3.11" << false;
    QTest::newRow("older") << "v0.3.10" << "0.3.10" << false;
    QTest::newRow("two parts") << "v0.4" << "0.4" << false;
    QTest::newRow("four parts") << "v0.3.12.1" << "0.3.12.1" << false;
    // Only the lower-case v is a prefix: "V1" is no number.
    QTest::newRow("capital V") << "V1.0.0" << "V1.0.0" << false;
    QTest::newRow("without prefix") << "0.3.12" << "0.3.12" << true;
  }
  void readableRelease() {
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    QFETCH(bool, newer);
    HttpsTestServer::Reply reply;
    reply.body = release(name,
                         {"https://releases.scanvale.example/scanvale-setup.exe",
                          "https://releases.scanvale.example/scanvale-setup.exe.sha256",
                          "https://releases.scanvale.example/scanvale.deb"},
                         QStringLiteral("Faster views\\r\\nFixed the recorder"));
    serve(reply);
    QVERIFY(d().isHidden());
    QVERIFY(check());
    QVERIFY(d().isVisible());
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(m_server->lastRequest().startsWith("GET /Scanvale/releases/latest HTTP/1.1\r\n"));
    QCOMPARE(label("newVersionLabel")->text(), shownName);
    QCOMPARE(progress()->maximum(), 100);
    QCOMPARE(progress()->value(), 100);
    QVERIFY(button("checkForUpdatePushButton")->isEnabled());
    QVERIFY(infoText().isEmpty());
    QCOMPARE(label("noNewVersionTipLabel")->isHidden(), newer);
    QCOMPARE(button("visitWebPushButton")->isEnabled(), newer);
    const QString notes = child<QTextBrowser>(m_dialog.get(), "newVersionCommentsTextBrowser")->toPlainText();
    if (!newer) {
      QCOMPARE(rows(), QStringList());
      QVERIFY(notes.isEmpty());
      return;
    }
    QVERIFY2(notes.contains(QStringLiteral("Faster views")) && notes.contains(QStringLiteral("Fixed the recorder")) &&
                 !notes.contains(QStringLiteral("\\r\\n")),
             qPrintable(notes));
    QCOMPARE(rows(), (QStringList{"Windows", "↓ https://releases.scanvale.example/scanvale-setup.exe",
                                  "↓ https://releases.scanvale.example/scanvale-setup.exe.sha256", "源码",
                                  "↓ https://releases.scanvale.example/src.tar.gz",
                                  "↓ https://releases.scanvale.example/src.zip"}));
    // The rows open their addresses, and the visit button the release page.
    auto *row = qobject_cast<OrvixDownloadItemWidget *>(list()->itemWidget(list()->item(1)));
    QVERIFY(row);
    child<QPushButton>(row, "downloadPushButton")->click();
    button("visitWebPushButton")->click();
    QCOMPARE(m_catcher.urls, (QList<QUrl>{QUrl("https://releases.scanvale.example/scanvale-setup.exe"),
                                         QUrl("https://releases.scanvale.example/tag")}));
  }

  // Valid JSON without the keys is a release with no name: nothing newer.
  void releaseWithoutKeys() {
    HttpsTestServer::Reply reply;
    reply.body = "{\"assets\": [1, {\"browser_download_url\": 7}]}";
    serve(reply);
    QVERIFY(check());
    QVERIFY(d().isVisible());
    QVERIFY(d().currentRelease().ok);
    QCOMPARE(d().currentRelease().assets, (QStringList{QString(), QString()}));
    QCOMPARE(label("newVersionLabel")->text(), QString());
    QVERIFY(!label("noNewVersionTipLabel")->isHidden());
  }

  // Every failure leaves a red message, a busy bar and the check button ready again; the dialog
  // stays hidden (an automatic check is invisible).
  void failedCheck_data() {
    QTest::addColumn<int>("kind");  // 0 reply as given, 1 refused, 2 self-signed server
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<qint64>("streamBytes");
    QTest::addColumn<QString>("message");  // contained in the red line
    QTest::newRow("empty body") << 0 << 200 << QByteArray("OK") << QByteArray() << false << qint64(0)
                                << "无法获取更新信息或者无可用发布版本";
    QTest::newRow("bad JSON") << 0 << 200 << QByteArray("OK") << QByteArray("{\"name\": ") << false << qint64(0)
                              << QString();
    QTest::newRow("404") << 0 << 404 << QByteArray("Not Found") << QByteArray("{}") << false << qint64(0)
                         << "Not Found";
    QTest::newRow("500") << 0 << 500 << QByteArray("Internal Server Error") << QByteArray("{}") << false
                         << qint64(0) << "Internal Server Error";
    QTest::newRow("refused") << 1 << 0 << QByteArray() << QByteArray() << false << qint64(0) << "refused";
    QTest::newRow("self-signed certificate") << 2 << 200 << QByteArray("OK") << release("v9.9.9") << false
                                             << qint64(0) << "SSL";
    QTest::newRow("server never answers") << 0 << 0 << QByteArray() << QByteArray() << true << qint64(0)
                                          << "检查更新超时，服务器无应答";
    QTest::newRow("huge body") << 0 << 200 << QByteArray("OK") << QByteArray() << false
                               << qint64(8 * 1024 * 1024) << "更新信息过大（超过 1024 KB）";
  }
  void failedCheck() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(qint64, streamBytes);
    QFETCH(QString, message);
    if (message.isEmpty()) {
      // The parser's own words.
      QJsonParseError error;
      QJsonDocument::fromJson(body, &error);
      message = error.errorString();
    }
    HttpsTestServer::Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    reply.silent = silent;
    reply.streamBytes = streamBytes;
    if (kind == 2) {
      m_server = std::make_unique<HttpsTestServer>();
      QVERIFY(m_server->start(m_certificates.path(), true));
    }
    serve(reply);
    if (kind == 1) pointAt(QUrl(QStringLiteral("https://127.0.0.1:%1/Scanvale/releases/latest")
                                    .arg(HttpsTestServer::closedPort())));
    // A short quiet spell only where the server stays silent on purpose.
    if (silent) d().setTransferTimeoutMs(1500);
    QVERIFY(check());
    QVERIFY(d().isHidden());
    QVERIFY2(infoText().startsWith(QStringLiteral("<font color=red>")) && infoText().contains(message.toHtmlEscaped()),
             qPrintable(infoText() + " / " + message));
    QCOMPARE(progress()->maximum(), 0);
    QVERIFY(button("checkForUpdatePushButton")->isEnabled());
    QVERIFY(label("noNewVersionTipLabel")->isHidden());
  }

  // The feed's texts stay text, and only its https links are offered.
  void feedTextsArePlain() {
    HttpsTestServer::Reply reply;
    const QString notes = QStringLiteral("<b>bold</b> <a href=\"https://elsewhere.example\">link</a><img src=x>");
    reply.body = release("v0.4.0", {"http://releases.scanvale.example/plain.exe", "file:///etc/passwd.exe"}, notes,
                         "http://releases.scanvale.example/tag");
    serve(reply);
    QVERIFY(check());
    QCOMPARE(child<QTextBrowser>(m_dialog.get(), "newVersionCommentsTextBrowser")->toPlainText(), notes);
    QCOMPARE(label("newVersionLabel")->textFormat(), Qt::PlainText);
    QVERIFY(!button("visitWebPushButton")->isEnabled());
    for (int row : {1, 2}) {
      auto *widget = qobject_cast<OrvixDownloadItemWidget *>(list()->itemWidget(list()->item(row)));
      QVERIFY(widget);
      QCOMPARE(child<QLabel>(widget, "fileNameLabel")->textFormat(), Qt::PlainText);
      QVERIFY(!child<QPushButton>(widget, "downloadPushButton")->isEnabled());
      widget->on_downloadPushButton_clicked();
    }
    d().on_visitWebPushButton_clicked();
    QVERIFY(m_catcher.urls.isEmpty());
  }

  // A feed address that is no https address is not fetched: not even a connection is made.
  void unusableFeedAddress_data() {
    QTest::addColumn<QString>("address");  // %1: a loopback port that listens
    QTest::newRow("file") << QStringLiteral("file:///Scanvale/releases/latest");
    QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:%1/Scanvale/releases/latest");
  }
  void unusableFeedAddress() {
    QFETCH(QString, address);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QHostAddress::LocalHost), 0));
    pointAt(QUrl(address.contains(QLatin1String("%1")) ? address.arg(listener.serverPort()) : address));
    d().on_checkForUpdatePushButton_clicked();
    QVERIFY(!d().isCheckPending());
    QVERIFY2(infoText().contains(QStringLiteral("更新地址无效")), qPrintable(infoText()));
    QVERIFY(button("checkForUpdatePushButton")->isEnabled());
    QVERIFY(!listener.waitForNewConnection(300));
  }

  // The feed redirects to a plain http address: not followed, and the message says why.
  void insecureRedirectIsNamed() {
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const QString target = QStringLiteral("http://127.0.0.1:%1/Scanvale/releases/latest").arg(listener.serverPort());
    HttpsTestServer::Reply reply;
    reply.status = 302;
    reply.reason = "Found";
    reply.location = target.toUtf8();
    serve(reply);
    QVERIFY(check());
    QVERIFY2(infoText().startsWith(QStringLiteral("<font color=red>")) &&
                 infoText().contains(QStringLiteral("服务器重定向到不安全的地址：") + target),
             qPrintable(infoText()));
    QVERIFY(button("checkForUpdatePushButton")->isEnabled());
    // The check has ended, which a followed redirect would have had to reach first.
    QVERIFY(!listener.hasPendingConnections());
  }

  // A refused certificate names its fault, in the TLS library's own words, and the check still
  // fails: an expired certificate and one of a stranger do not read alike.
  void certificateFaultIsNamed_data() {
    using Certificate = HttpsTestServer::Certificate;
    QTest::addColumn<Certificate>("certificate");
    QTest::addColumn<int>("fault");  // QSslError::SslError
    QTest::newRow("self-signed") << Certificate::SelfSigned << int(QSslError::SelfSignedCertificate);
    QTest::newRow("unknown CA") << Certificate::UnknownCa << int(QSslError::UnableToGetLocalIssuerCertificate);
    QTest::newRow("expired") << Certificate::Expired << int(QSslError::CertificateExpired);
    QTest::newRow("wrong host") << Certificate::WrongHost << int(QSslError::HostNameMismatch);
  }
  void certificateFaultIsNamed() {
    QFETCH(HttpsTestServer::Certificate, certificate);
    QFETCH(int, fault);
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY(m_server->start(m_certificates.path(), certificate));
    HttpsTestServer::Reply reply;
    reply.body = release("v9.9.9");
    serve(reply);
    QVERIFY(check());
    const QString reason = QSslError(QSslError::SslError(fault)).errorString();
    QVERIFY2(infoText().startsWith(QStringLiteral("<font color=red>")) && infoText().contains(reason.toHtmlEscaped()),
             qPrintable(infoText() + " / " + reason));
    // Only its own fault: the other rows' reasons are absent.
    for (QSslError::SslError other : {QSslError::SelfSignedCertificate, QSslError::UnableToGetLocalIssuerCertificate,
                                      QSslError::CertificateExpired, QSslError::HostNameMismatch})
      if (other != fault)
        QVERIFY2(!infoText().contains(QSslError(other).errorString().toHtmlEscaped()), qPrintable(infoText()));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(d().isHidden());
    QCOMPARE(progress()->maximum(), 0);
    QCOMPARE(label("newVersionLabel")->text(), QStringLiteral("（未检测）"));
  }

  // A second click while a request is pending starts nothing.
  void oneRequestAtATime() {
    HttpsTestServer::Reply reply;
    reply.body = release("v0.3.12");
    serve(reply);
    d().on_checkForUpdatePushButton_clicked();
    QVERIFY(!button("checkForUpdatePushButton")->isEnabled());
    d().on_checkForUpdatePushButton_clicked();
    QVERIFY(waitForCheck(d()));
    QCOMPARE(m_server->requestCount(), 1);
  }

  // A new check starts from an empty list and notes; the visit button and the version label
  // keep the last result until the new one arrives.
  void secondCheckReplacesTheFirst() {
    HttpsTestServer::Reply reply;
    reply.body = release("v0.3.12", {"https://releases.scanvale.example/a.exe"});
    serve(reply);
    QVERIFY(check());
    QCOMPARE(list()->count(), 5);
    reply.silent = true;
    m_server->setReply(reply);
    d().setTransferTimeoutMs(1500);
    d().on_checkForUpdatePushButton_clicked();
    QCOMPARE(list()->count(), 0);
    QVERIFY(child<QTextBrowser>(m_dialog.get(), "newVersionCommentsTextBrowser")->toPlainText().isEmpty());
    QVERIFY(button("visitWebPushButton")->isEnabled());
    QCOMPARE(label("newVersionLabel")->text(), QStringLiteral("0.3.12"));
    QVERIFY(waitForCheck(d()));
  }

  // Part by part as numbers: a large part never spills into its neighbour.
  void versionCompare_data() {
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch") << "v0.3.12" << "0.3.11" << true;
    QTest::newRow("equal") << "v0.3.11" << "0.3.11" << false;
    QTest::newRow("minor beats patch") << "v0.4.0" << "0.3.11" << true;
    QTest::newRow("large patch stays a patch") << "v0.2.70000" << "0.3.11" << false;
    QTest::newRow("patch above 255") << "v0.3.300" << "0.3.11" << true;
    QTest::newRow("part beyond 64 bits") << "v0.3.99999999999999999999999" << "0.3.11" << true;
    QTest::newRow("leading zeros") << "v0.3.011" << "0.3.11" << false;
    QTest::newRow("negative part is no number") << "v0.3.-1" << "0.3.0" << false;
    QTest::newRow("suffix is no number") << "v0.4.0rc1" << "0.3.11" << true;
    QTest::newRow("empty") << "" << "0.3.11" << false;
    QTest::newRow("running version unreadable") << "v0.0.1" << "dev" << true;
  }
  void versionCompare() {
    QFETCH(QString, release);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(isNewerRelease(release, current), newer);
  }
};

QTEST_MAIN(TestUpdateManager)
#include "test_update_manager.moc"
