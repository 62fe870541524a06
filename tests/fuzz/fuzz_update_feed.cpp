// Release descriptions of the update feed through the release parser, and what the update check
// does with them: the version comparison and the link check. The input is either a body of raw
// bytes or a release object the target writes itself (names, links and assets from the input, an
// asset that is no object among them); a written one must come back field for field. Whatever the
// body, a version is never newer than itself, two versions are never newer than each other, and a
// link the dialog would open is an https address with a host.
//
// Input: kind byte (bit 0: a written release), then for raw bodies the bytes; for written ones
// five strings (u8 length, UTF-8 bytes: html_url, name, body, tarball_url, zipball_url) and up to
// 8 assets (kind byte: bit 0 no object; a string).

#include "fuzz_input.h"
#include "orvix_update_manager.h"
#include "release_version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QString stringFrom(FuzzInput &in) {
  const std::vector<uint8_t> bytes = in.bytes(in.u8());
  return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

void checkVersions(const QString &name) {
  const QString running = QStringLiteral("0.3.11");
  FUZZ_CHECK(!isNewerRelease(name, name));
  FUZZ_CHECK(!(isNewerRelease(name, running) && isNewerRelease(running, name)));
}

void checkLink(const QString &url) {
  if (!isOpenableReleaseLink(url)) return;
  const QUrl link(url);
  FUZZ_CHECK(link.scheme() == QLatin1String("https") && !link.host().isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const bool written = in.u8() & 1;
  if (!written) {
    const std::vector<uint8_t> rest = in.rest();
    const QByteArray body(reinterpret_cast<const char *>(rest.data()), int(rest.size()));
    const OrvixUpdateManager::ReleaseInfo release = OrvixUpdateManager::parseRelease(body);
    FUZZ_CHECK(release.ok == release.error.isEmpty());
    FUZZ_CHECK(!release.ok || !body.isEmpty());
    checkVersions(release.name);
    checkLink(release.htmlUrl);
    for (const QString &asset : release.assets) checkLink(asset);
    return 0;
  }
  const char *const keys[] = {"html_url", "name", "body", "tarball_url", "zipball_url"};
  QString values[5];
  QJsonObject object;
  for (int i = 0; i < 5; ++i) {
    values[i] = stringFrom(in);
    object.insert(QLatin1String(keys[i]), values[i]);
  }
  QJsonArray assets;
  QStringList urls;
  for (int i = 0; i < 8 && !in.empty(); ++i) {
    const bool noObject = in.u8() & 1;
    const QString url = stringFrom(in);
    if (noObject) {
      assets.append(url);
      urls << QString();
    } else {
      assets.append(QJsonObject{{QStringLiteral("browser_download_url"), url}});
      urls << url;
    }
  }
  object.insert(QStringLiteral("assets"), assets);
  const OrvixUpdateManager::ReleaseInfo release =
      OrvixUpdateManager::parseRelease(QJsonDocument(object).toJson(QJsonDocument::Compact));
  FUZZ_CHECK(release.ok && release.error.isEmpty());
  FUZZ_CHECK(release.htmlUrl == values[0] && release.name == values[1] && release.body == values[2] &&
             release.tarballUrl == values[3] && release.zipballUrl == values[4]);
  FUZZ_CHECK(release.assets == urls);
  checkVersions(release.name);
  checkLink(release.htmlUrl);
  return 0;
}
