/*
 * Creates test certificates by running the openssl tool and answers HTTPS requests on loopback
 * with one configured reply. makeCertificates() has to fill the directory before start() loads a
 * certificate, its key and the CA from it and begins to listen. For a new connection,
 * incomingConnection() sets up a TLS socket whose read handler gathers the request until its head
 * is complete, records it, and then answers from m_reply as it is at that moment. The work after
 * start() is driven by socket signals, so the owning thread must run its event loop.
 */
#include "https_test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>

#include <algorithm>
#include <memory>

namespace {

// Runs in dir, so the relative file names in the arguments are found and created there. A failed
// start, more than 60 s, a crash and a non-zero exit code all give false.
bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error) {
  QProcess openssl;
  openssl.setWorkingDirectory(dir);
  // openssl reports its errors on standard error; merged, they are part of what readAll() puts
  // into the message.
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    if (error)
      *error = QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(openssl.readAll()));
    return false;
  }
  return true;
}

// An unreadable file gives an empty array, from which no certificate or key can be parsed, so
// start() returns false.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// EC keys: quick to make, and every TLS stack takes them.
const QStringList kEcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

}  // namespace

HttpsTestServer::HttpsTestServer(QObject *parent) : QTcpServer(parent) {}

bool HttpsTestServer::makeCertificates(const QString &dir, QString *error) {
  const auto writeFile = [&dir](const char *name, const QByteArray &text) {
    QFile file(QDir(dir).filePath(QLatin1String(name)));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  };
  // Shared by both extension files, which differ just in subjectAltName, the field a client
  // compares with the host it asked for.
  const QByteArray leaf = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                          "extendedKeyUsage=serverAuth\n";
  // "openssl ca" is the one that signs for dates of our choosing (the expired certificate).
  if (!writeFile("server.ext", "subjectAltName=IP:127.0.0.1\n" + leaf) ||
      !writeFile("elsewhere.ext", "subjectAltName=DNS:elsewhere.example\n" + leaf) ||
      !writeFile("ca.cnf", "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=ca.serial\n"
                           "default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n") ||
      !writeFile("index.txt", "") || !writeFile("ca.serial", "1000\n"))
    return false;
  const QStringList days = {QStringLiteral("-days"), QStringLiteral("2")};
  const auto makeCa = [&](const QString &name, const QString &subject) {
    return runOpenssl(dir,
                      QStringList{"req", "-x509"} + kEcKey +
                          QStringList{"-keyout", name + ".key", "-out", name + ".pem", "-subj", subject, "-addext",
                                      "basicConstraints=critical,CA:TRUE", "-addext",
                                      "keyUsage=critical,keyCertSign,cRLSign"} +
                          days,
                      error);
  };
  const auto request = [&](const QString &name, const QString &host) {
    return runOpenssl(dir,
                      QStringList{"req"} + kEcKey +
                          QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + host},
                      error);
  };
  // Reads the .csr that request() wrote and the CA's .pem and .key, so both must exist by now.
  const auto sign = [&](const QString &name, const QString &ca, const QString &extensions) {
    return runOpenssl(dir,
                      QStringList{"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                                  "-CAcreateserial", "-out", name + ".pem", "-extfile", extensions} +
                          days,
                      error);
  };
  // The order follows the files: CAs first, then a request before its signing. The chain stops at
  // the first failure, whose message stays in error. The stranger certificate uses server.ext too,
  // so its signer is what sets it apart from the good one.
  return makeCa(QStringLiteral("ca"), QStringLiteral("/CN=Scanvale Test CA")) &&
         makeCa(QStringLiteral("stranger-ca"), QStringLiteral("/CN=Stranger CA")) &&
         request(QStringLiteral("server"), QStringLiteral("127.0.0.1")) &&
         sign(QStringLiteral("server"), QStringLiteral("ca"), QStringLiteral("server.ext")) &&
         request(QStringLiteral("stranger"), QStringLiteral("127.0.0.1")) &&
         sign(QStringLiteral("stranger"), QStringLiteral("stranger-ca"), QStringLiteral("server.ext")) &&
         request(QStringLiteral("elsewhere"), QStringLiteral("elsewhere.example")) &&
         sign(QStringLiteral("elsewhere"), QStringLiteral("ca"), QStringLiteral("elsewhere.ext")) &&
         request(QStringLiteral("expired"), QStringLiteral("127.0.0.1")) &&
         runOpenssl(dir,
                    {"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                     "expired.csr", "-out", "expired.pem", "-extfile", "server.ext", "-startdate", "20200101000000Z",
                     "-enddate", "20200102000000Z"},
                    error) &&
         runOpenssl(dir,
                    QStringList{"req", "-x509"} + kEcKey +
                        QStringList{"-keyout", "self.key", "-out", "self.pem", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"} +
                        days,
                    error);
}

bool HttpsTestServer::start(const QString &certificateDir, Certificate certificate) {
  const QDir dir(certificateDir);
  // Indexed by the enum's value, so the order must match Certificate: Expired is 3, which picks
  // "expired" and so expired.pem and expired.key.
  const char *const names[] = {"server", "self", "stranger", "expired", "elsewhere"};
  const QString name = QLatin1String(names[int(certificate)]);
  m_certificate = QSslCertificate(readFile(dir.filePath(name + ".pem")), QSsl::Pem);
  // The algorithm has to match the key type in kEcKey, or the key comes out null.
  m_key = QSslKey(readFile(dir.filePath(name + ".key")), QSsl::Ec, QSsl::Pem);
  m_ca = QSslCertificate::fromData(readFile(dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
  if (m_certificate.isNull() || m_key.isNull() || m_ca.isEmpty()) return false;
  // Port 0 lets the system choose a free port, so url() is meaningful only after this succeeds.
  return listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl HttpsTestServer::url(const QString &path) const {
  // The path follows the port directly and so has to begin with a slash.
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

quint16 HttpsTestServer::closedPort() {
  QTcpServer probe;
  // The system picks an unused port for the probe, and closing the probe leaves it without a
  // listener. A result of 0 means that no port could be had.
  if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

void HttpsTestServer::incomingConnection(qintptr descriptor) {
  auto *socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  // A client that refuses the certificate hangs up during the handshake.
  connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::errorOccurred), socket,
          [socket](QAbstractSocket::SocketError) { socket->close(); });
  // Outlives a single readyRead, since a request may come in pieces: a first part without the
  // blank line is kept, and the next part is appended to it.
  auto request = std::make_shared<QByteArray>();
  connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
    request->append(socket->readAll());
    if (!request->contains("\r\n\r\n") || request->isEmpty()) return;
    // Counted and stored before the reply is chosen, so a request that gets no answer shows up as
    // well.
    ++m_requests;
    m_lastRequest = *request;
    request->clear();
    // The connection stays open, which leaves the client to run into its own time-out.
    if (m_reply.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + m_reply.reason + "\r\n" +
                      "Content-Type: application/json\r\nConnection: close\r\n";
    if (!m_reply.location.isEmpty()) head += "Location: " + m_reply.location + "\r\n";
    // Without a Content-Length the client takes the closing of the connection as the end of the
    // body.
    if (m_reply.streamBytes > 0) {
      // A chunk at a time as the client takes them, so the event loop that the client shares
      // with this server never stalls on one huge write.
      socket->write(head + "\r\n");
      auto left = std::make_shared<qint64>(m_reply.streamBytes);
      auto more = [socket, left] {
        // Goes on once both the plain and the encrypted buffer are empty, so at most one chunk is
        // queued at a time.
        if (*left <= 0 || socket->encryptedBytesToWrite() + socket->bytesToWrite() > 0) return;
        // 150000 bytes go out as 65536, 65536 and 18928.
        const QByteArray chunk(int(std::min<qint64>(*left, 64 * 1024)), ' ');
        *left -= chunk.size();
        socket->write(chunk);
        if (*left <= 0) socket->disconnectFromHost();
      };
      connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
      // If the head is still in the socket's buffers, this call does nothing, and the signal for
      // its written bytes starts the first chunk.
      more();
      return;
    } else {
      socket->write(head + "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n\r\n" + m_reply.body);
    }
    // Closes after the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
  });
  // The certificate and key must be set before the handshake starts, as it presents them to the
  // client.
  socket->setLocalCertificate(m_certificate);
  socket->setPrivateKey(m_key);
  // The client is not asked for a certificate of its own.
  socket->setPeerVerifyMode(QSslSocket::VerifyNone);
  socket->startServerEncryption();
}
