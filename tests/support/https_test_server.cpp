#include "https_test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>

#include <algorithm>
#include <memory>

namespace {

bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error) {
  QProcess openssl;
  openssl.setWorkingDirectory(dir);
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    if (error)
      *error = QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(openssl.readAll()));
    return false;
  }
  return true;
}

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
  QFile extensions(QDir(dir).filePath(QStringLiteral("server.ext")));
  if (!extensions.open(QIODevice::WriteOnly)) return false;
  extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                   "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  extensions.close();
  const QStringList days = {QStringLiteral("-days"), QStringLiteral("2")};
  return runOpenssl(dir,
                    QStringList{"req", "-x509"} + kEcKey +
                        QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Scanvale Test CA",
                                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                    "keyUsage=critical,keyCertSign,cRLSign"} +
                        days,
                    error) &&
         runOpenssl(dir,
                    QStringList{"req"} + kEcKey +
                        QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                    error) &&
         runOpenssl(dir,
                    QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                "-CAcreateserial", "-out", "server.pem", "-extfile", "server.ext"} +
                        days,
                    error) &&
         runOpenssl(dir,
                    QStringList{"req", "-x509"} + kEcKey +
                        QStringList{"-keyout", "self.key", "-out", "self.pem", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"} +
                        days,
                    error);
}

bool HttpsTestServer::start(const QString &certificateDir, bool selfSigned) {
  const QDir dir(certificateDir);
  const QString name = selfSigned ? QStringLiteral("self") : QStringLiteral("server");
  m_certificate = QSslCertificate(readFile(dir.filePath(name + ".pem")), QSsl::Pem);
  m_key = QSslKey(readFile(dir.filePath(name + ".key")), QSsl::Ec, QSsl::Pem);
  m_ca = QSslCertificate::fromData(readFile(dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
  if (m_certificate.isNull() || m_key.isNull() || m_ca.isEmpty()) return false;
  return listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl HttpsTestServer::url(const QString &path) const {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

quint16 HttpsTestServer::closedPort() {
  QTcpServer probe;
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
  auto request = std::make_shared<QByteArray>();
  connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
    request->append(socket->readAll());
    if (!request->contains("\r\n\r\n") || request->isEmpty()) return;
    ++m_requests;
    m_lastRequest = *request;
    request->clear();
    if (m_reply.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + m_reply.reason + "\r\n" +
                      "Content-Type: application/json\r\nConnection: close\r\n";
    if (m_reply.streamBytes > 0) {
      // A chunk at a time as the client takes them, so the event loop that the client shares
      // with this server never stalls on one huge write.
      socket->write(head + "\r\n");
      auto left = std::make_shared<qint64>(m_reply.streamBytes);
      auto more = [socket, left] {
        if (*left <= 0 || socket->encryptedBytesToWrite() + socket->bytesToWrite() > 0) return;
        const QByteArray chunk(int(std::min<qint64>(*left, 64 * 1024)), ' ');
        *left -= chunk.size();
        socket->write(chunk);
        if (*left <= 0) socket->disconnectFromHost();
      };
      connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
      more();
      return;
    } else {
      socket->write(head + "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n\r\n" + m_reply.body);
    }
    socket->disconnectFromHost();
  });
  socket->setLocalCertificate(m_certificate);
  socket->setPrivateKey(m_key);
  socket->setPeerVerifyMode(QSslSocket::VerifyNone);
  socket->startServerEncryption();
}
