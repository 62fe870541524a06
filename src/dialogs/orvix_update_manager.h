#pragma once
// The update check: one modal dialog that asks the release feed for the latest release, compares
// its version with the running program's and shows its notes and downloads. A check starts from
// the dialog's button or from the application's start-up signal checkForUpdate(); a readable
// answer shows the dialog by itself, a failed one only leaves its message in the dialog.
//
// The feed is an HTTPS address kept in the settings; any other is refused. TLS peers are always
// verified, and a refused certificate is reported with its faults; the request gives up after a
// quiet spell and when the answer grows beyond a size a release description never reaches. Texts from the feed are
// shown as plain text, and only https links from it are opened. GUI thread only.

#include <QDialog>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QJsonArray;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

namespace Ui {
class OrvixUpdateManager;
class OrvixDownloadItemWidget;
}  // namespace Ui

class OrvixUpdateManager : public QDialog {
  Q_OBJECT
 public:
  struct ReleaseInfo {
    bool ok = false;
    QString error;
    QString htmlUrl;
    QString name;
    QStringList assets;
    QString body;
    QString tarballUrl;
    QString zipballUrl;
  };

  static const char *const kFeedUrlKey;
  static const char *const kAutoCheckKey;
  // A neutral address of our own; a deployment stores the maker's feed under kFeedUrlKey.
  static const char *const kDefaultFeedUrl;
  // A release description is a few kilobytes; anything past this is not one.
  static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
  // The request gives up when no byte moved for this long.
  static constexpr int kTransferTimeoutMs = 15000;

  // The settings hold the feed address and the automatic-check flag; they must outlive the dialog.
  explicit OrvixUpdateManager(QSettings &settings, QWidget *parent = nullptr);
  ~OrvixUpdateManager() override;

  bool isAutoCheckForUpdate() const;
  // Against the running program's version (the application version).
  bool isNewerVersion(const QString &releaseName) const;

  // The release described by a reply body; ok is false for an empty body or one that is no JSON.
  static ReleaseInfo parseRelease(const QByteArray &body);
  // "browser_download_url" of every element, in order; "" for an element without one.
  static QStringList parseAssets(const QJsonArray &assets);

  void fillDownloadList(const ReleaseInfo &release);
  void clearDownloadList();
  // A transient line under the controls, cleared 5000 ms after the last one.
  void showMessage(const QString &text, bool error);

  const ReleaseInfo &currentRelease() const { return m_release; }
  // The feed address as stored (the default when none is).
  QUrl feedUrl() const;
  bool isCheckPending() const { return !m_reply.isNull(); }

  // Trust anchors and time-out of the next requests, for a test's own server; the system's CA
  // certificates and kTransferTimeoutMs otherwise.
  void setSslConfiguration(const QSslConfiguration &configuration);
  void setTransferTimeoutMs(int timeoutMs) { m_transferTimeoutMs = timeoutMs; }

 public slots:
  void on_checkForUpdatePushButton_clicked();
  void on_autoCheckForUpdateCheckBox_clicked();
  void on_visitWebPushButton_clicked();

 private slots:
  void onReplyFinished();

 private:
  void addDownloadRow(const QString &icon, const QString &url);

  std::unique_ptr<Ui::OrvixUpdateManager> ui;
  QSettings &m_settings;
  ReleaseInfo m_release;
  QTimer m_messageTimer;
  QNetworkAccessManager *m_network = nullptr;
  QPointer<QNetworkReply> m_reply;
  std::optional<QSslConfiguration> m_sslConfiguration;
  int m_transferTimeoutMs = kTransferTimeoutMs;
  // Set when the pending reply was cut off at kMaxBodyBytes.
  bool m_bodyTooLarge = false;
  // The texts of the certificate faults that the pending reply's handshake met, each once.
  QStringList m_certificateErrors;
};

// One download row: the address and a button that opens it in the system's browser (only an
// https address; the button of any other stays disabled).
class OrvixDownloadItemWidget : public QWidget {
  Q_OBJECT
 public:
  explicit OrvixDownloadItemWidget(const QString &url, QWidget *parent = nullptr);
  ~OrvixDownloadItemWidget() override;

  QString url() const { return m_url; }

 public slots:
  void on_downloadPushButton_clicked();

 private:
  std::unique_ptr<Ui::OrvixDownloadItemWidget> ui;
  QString m_url;
};

// Whether a link taken from the feed may be opened: an https address with a host.
bool isOpenableReleaseLink(const QString &url);
