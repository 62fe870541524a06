#pragma once
// The update dialog wired to a loopback HTTPS server started by the test: the dialog trusts
// only the server's throw-away CA and reads its feed address from settings of the test's own.

#include "https_test_server.h"
#include "orvix_update_manager.h"

#include <QSettings>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

inline std::unique_ptr<OrvixUpdateManager> trustingDialog(QSettings &settings, const HttpsTestServer &server) {
  auto dialog = std::make_unique<OrvixUpdateManager>(settings);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setCaCertificates(server.caCertificates());
  dialog->setSslConfiguration(ssl);
  return dialog;
}

inline void pointFeedAt(QSettings &settings, const QUrl &url) {
  settings.setValue(OrvixUpdateManager::kFeedUrlKey, url.toString());
}

// The server answers with 'reply' at the feed's path; the dialog is pointed there.
inline void serveFeed(QSettings &settings, HttpsTestServer &server, const HttpsTestServer::Reply &reply) {
  server.setReply(reply);
  pointFeedAt(settings, server.url(QStringLiteral("/Scanvale/releases/latest")));
}

// Waits until the pending reply has been handled.
inline bool waitForCheck(OrvixUpdateManager &dialog) {
  return QTest::qWaitFor([&dialog] { return !dialog.isCheckPending(); }, 20000);
}

// Starts a check and waits for its end.
inline bool runCheck(OrvixUpdateManager &dialog) {
  dialog.on_checkForUpdatePushButton_clicked();
  return waitForCheck(dialog);
}
