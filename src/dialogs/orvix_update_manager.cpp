#include "orvix_update_manager.h"

#include "release_version.h"
#include "ui_orvix_download_item_widget.h"
#include "ui_orvix_update_manager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QListWidgetItem>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslError>

const char *const OrvixUpdateManager::kFeedUrlKey = "Universal/updateFeedUrl";
const char *const OrvixUpdateManager::kAutoCheckKey = "Universal/enableAutoCheckForUpdate";
const char *const OrvixUpdateManager::kDefaultFeedUrl = "https://updates.scanvale.example/Scanvale/releases/latest";

namespace {
constexpr int kMessageShowMs = 5000;

QString stringField(const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); }

// The feed is fetched over https only: over plain http anyone on the way could hand the dialog
// a release of their own, with download links of their choosing.
bool isFetchableFeed(const QUrl &url) {
  return url.isValid() && !url.host().isEmpty() && url.scheme() == QLatin1String("https");
}

// Where the server sent the request when that is no feed address; an invalid address when it
// sent it nowhere, or to another https address.
QUrl insecureRedirectTarget(const QNetworkReply &reply) {
  const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  if (!target.isValid()) return QUrl();
  const QUrl resolved = reply.url().resolved(target);
  return isFetchableFeed(resolved) ? QUrl() : resolved;
}
}  // namespace

bool isOpenableReleaseLink(const QString &url) {
  const QUrl link(url, QUrl::StrictMode);
  return link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty();
}

OrvixUpdateManager::OrvixUpdateManager(QSettings &settings, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::OrvixUpdateManager>()), m_settings(settings) {
  ui->setupUi(this);
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) ui->currentVersionLabel->setText(version);
  ui->noNewVersionTipLabel->hide();
  ui->visitWebPushButton->setEnabled(false);

  m_messageTimer.setInterval(kMessageShowMs);
  connect(&m_messageTimer, &QTimer::timeout, this, [this] {
    m_messageTimer.stop();
    ui->infoLabel->clear();
  });
  ui->autoCheckForUpdateCheckBox->setChecked(isAutoCheckForUpdate());

  m_network = new QNetworkAccessManager(this);

  // The program's application object asks for the check at start-up; another application
  // object (a test's) has no such signal.
  QCoreApplication *application = QCoreApplication::instance();
  if (application && application->metaObject()->indexOfSignal("checkForUpdate()") >= 0)
    connect(application, SIGNAL(checkForUpdate()), this, SLOT(on_checkForUpdatePushButton_clicked()));
  setModal(true);
}

OrvixUpdateManager::~OrvixUpdateManager() {
  // A pending reply finishes while the manager is destroyed; nothing here may hear it.
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
  }
}

bool OrvixUpdateManager::isAutoCheckForUpdate() const {
  return m_settings.value(QLatin1String(kAutoCheckKey), false).toBool();
}

bool OrvixUpdateManager::isNewerVersion(const QString &releaseName) const {
  return isNewerRelease(releaseName, ui->currentVersionLabel->text());
}

QUrl OrvixUpdateManager::feedUrl() const {
  return QUrl(m_settings.value(QLatin1String(kFeedUrlKey), QLatin1String(kDefaultFeedUrl)).toString(),
              QUrl::StrictMode);
}

void OrvixUpdateManager::setSslConfiguration(const QSslConfiguration &configuration) {
  m_sslConfiguration = configuration;
}

void OrvixUpdateManager::on_checkForUpdatePushButton_clicked() {
  // The automatic check uses this slot too; a check already under way is not started twice.
  if (m_reply) return;
  const QUrl url = feedUrl();
  if (!isFetchableFeed(url)) {
    showMessage(tr("更新地址无效：%1").arg(url.toDisplayString()), true);
    return;
  }
  ui->updateProgressBar->setMaximum(0);
  ui->noNewVersionTipLabel->hide();
  ui->checkForUpdatePushButton->setEnabled(false);
  ui->newVersionCommentsTextBrowser->clear();
  clearDownloadList();

  QNetworkRequest request(url);
  request.setTransferTimeout(m_transferTimeoutMs);
  if (m_sslConfiguration) request.setSslConfiguration(*m_sslConfiguration);
  m_bodyTooLarge = false;
  m_certificateErrors.clear();
  QNetworkReply *reply = m_network->get(request);
  m_reply = reply;
  connect(reply, &QNetworkReply::finished, this, &OrvixUpdateManager::onReplyFinished);
  // Kept to say why the handshake failed; the errors are never ignored, so it does fail.
  connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
    for (const QSslError &error : errors)
      if (!m_certificateErrors.contains(error.errorString())) m_certificateErrors << error.errorString();
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    if (received <= kMaxBodyBytes && total <= kMaxBodyBytes) return;
    m_bodyTooLarge = true;
    reply->abort();
  });
}

void OrvixUpdateManager::onReplyFinished() {
  if (QNetworkReply *reply = m_reply.data()) {
    m_reply.clear();
    if (m_bodyTooLarge) {
      QApplication::beep();
      showMessage(tr("更新信息过大（超过 %1 KB）").arg(kMaxBodyBytes / 1024), true);
    } else if (const QUrl target = insecureRedirectTarget(*reply); target.isValid()) {
      // Not followed: the feed is read over https only.
      QApplication::beep();
      showMessage(tr("服务器重定向到不安全的地址：%1").arg(target.toDisplayString()), true);
    } else if (reply->error() != QNetworkReply::NoError) {
      QApplication::beep();
      // The transfer time-out is the only cancellation besides the size cap. A refused
      // certificate says which fault it has: an expired one and a stranger's must read apart.
      if (reply->error() == QNetworkReply::OperationCanceledError)
        showMessage(tr("检查更新超时，服务器无应答"), true);
      else if (reply->error() == QNetworkReply::SslHandshakeFailedError && !m_certificateErrors.isEmpty())
        showMessage(QStringLiteral("%1: %2").arg(reply->errorString(), m_certificateErrors.join(QLatin1String("; "))),
                    true);
      else
        showMessage(reply->errorString(), true);
    } else {
      m_release = parseRelease(reply->readAll());
      if (!m_release.ok) {
        showMessage(m_release.error, true);
      } else {
        show();
        const QString shownName = QString(m_release.name).remove(QLatin1Char('v'));
        ui->newVersionLabel->setText(shownName);
        if (isNewerVersion(m_release.name)) {
          // The feed writes its line breaks as the four characters \r\n.
          ui->newVersionCommentsTextBrowser->setPlainText(
              QString(m_release.body).replace(QLatin1String("\\r\\n"), QLatin1String("\r\n")));
          fillDownloadList(m_release);
          ui->visitWebPushButton->setEnabled(isOpenableReleaseLink(m_release.htmlUrl));
        } else {
          ui->noNewVersionTipLabel->show();
        }
        QApplication::beep();
        ui->updateProgressBar->setRange(0, 100);
        ui->updateProgressBar->setValue(100);
      }
    }
    // Never destroyed inside its own finished notification.
    reply->deleteLater();
  }
  ui->checkForUpdatePushButton->setEnabled(true);
}

OrvixUpdateManager::ReleaseInfo OrvixUpdateManager::parseRelease(const QByteArray &body) {
  ReleaseInfo release;
  if (body.isEmpty()) {
    release.error = tr("无法获取更新信息或者无可用发布版本");
    return release;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    release.error = parseError.errorString();
    return release;
  }
  release.ok = true;
  const QJsonObject object = document.object();
  release.htmlUrl = stringField(object, "html_url");
  release.name = stringField(object, "name");
  release.assets = parseAssets(object.value(QLatin1String("assets")).toArray());
  release.body = stringField(object, "body");
  release.tarballUrl = stringField(object, "tarball_url");
  release.zipballUrl = stringField(object, "zipball_url");
  return release;
}

QStringList OrvixUpdateManager::parseAssets(const QJsonArray &assets) {
  QStringList urls;
  for (const QJsonValue &asset : assets) urls << stringField(asset.toObject(), "browser_download_url");
  return urls;
}

void OrvixUpdateManager::fillDownloadList(const ReleaseInfo &release) {
  clearDownloadList();
  QListWidget *list = ui->downloadListListWidget;
  list->addItem(QStringLiteral("Windows"));
  for (const QString &asset : release.assets)
    if (asset.contains(QLatin1String(".exe"))) addDownloadRow(QStringLiteral(":/resources/images/Windows.png"), asset);
  list->addItem(tr("源码"));
  addDownloadRow(QStringLiteral(":/resources/images/Gz.png"), release.tarballUrl);
  addDownloadRow(QStringLiteral(":/resources/images/Zip.png"), release.zipballUrl);
}

void OrvixUpdateManager::addDownloadRow(const QString &icon, const QString &url) {
  QListWidget *list = ui->downloadListListWidget;
  auto *item = new QListWidgetItem(QIcon(icon), QString(), list);
  auto *row = new OrvixDownloadItemWidget(url);
  item->setSizeHint(row->size());
  list->setItemWidget(item, row);
}

void OrvixUpdateManager::clearDownloadList() {
  QListWidget *list = ui->downloadListListWidget;
  while (list->count() > 0) {
    QListWidgetItem *item = list->item(0);
    // The view deletes the row widget later.
    if (list->itemWidget(item)) list->removeItemWidget(item);
    delete list->takeItem(0);
  }
}

void OrvixUpdateManager::showMessage(const QString &text, bool error) {
  // The label shows rich text; the message may come from the server and stays plain.
  ui->infoLabel->setText(QStringLiteral("<font color=%1>%2</font>")
                             .arg(error ? QStringLiteral("red") : QStringLiteral("blue"), text.toHtmlEscaped()));
  m_messageTimer.start();
}

void OrvixUpdateManager::on_autoCheckForUpdateCheckBox_clicked() {
  m_settings.setValue(QLatin1String(kAutoCheckKey), ui->autoCheckForUpdateCheckBox->isChecked());
}

void OrvixUpdateManager::on_visitWebPushButton_clicked() {
  if (isOpenableReleaseLink(m_release.htmlUrl)) QDesktopServices::openUrl(QUrl(m_release.htmlUrl));
}

OrvixDownloadItemWidget::OrvixDownloadItemWidget(const QString &url, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::OrvixDownloadItemWidget>()), m_url(url) {
  ui->setupUi(this);
  ui->fileNameLabel->setText(url);
  ui->downloadPushButton->setEnabled(isOpenableReleaseLink(url));
}

OrvixDownloadItemWidget::~OrvixDownloadItemWidget() = default;

void OrvixDownloadItemWidget::on_downloadPushButton_clicked() {
  if (isOpenableReleaseLink(m_url)) QDesktopServices::openUrl(QUrl(m_url));
}
