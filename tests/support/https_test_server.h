#pragma once
// A one-page HTTPS server on 127.0.0.1 for tests of the update check. makeCertificates() asks
// openssl for a throw-away CA and a server certificate for 127.0.0.1 signed by it, and for the
// certificates a client must refuse, one fault each: self-signed, signed by another CA that
// nobody trusts, expired, and issued for another host; the test hands caCertificates() to the
// client's SSL configuration. Every request gets the configured reply: a status with a body, a body far too
// large, or nothing at all. Runs on the thread that created it (its event loop).

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class HttpsTestServer : public QTcpServer {
  Q_OBJECT
 public:
  struct Reply {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    // Sends this many bytes of body without a length, then closes; 0: the body above.
    qint64 streamBytes = 0;
    // Reads the request and never answers.
    bool silent = false;
    // Sent as the Location header when not empty (a redirect).
    QByteArray location;
  };

  // The certificate the server shows. All but CaSigned are refused by a client that trusts the CA.
  enum class Certificate {
    CaSigned,    // server.pem: for 127.0.0.1, signed by the CA
    SelfSigned,  // self.pem: for 127.0.0.1, signed by itself
    UnknownCa,   // stranger.pem: for 127.0.0.1, signed by a CA of its own
    Expired,     // expired.pem: for 127.0.0.1, signed by the CA, valid only in 2020
    WrongHost,   // elsewhere.pem: signed by the CA, for elsewhere.example alone
  };

  explicit HttpsTestServer(QObject *parent = nullptr);

  // Writes ca.pem and the certificates above with their keys (<name>.key) into dir.
  static bool makeCertificates(const QString &dir, QString *error);

  // Listens on 127.0.0.1 at a free port with the given certificate.
  bool start(const QString &certificateDir, Certificate certificate);
  bool start(const QString &certificateDir, bool selfSigned = false) {
    return start(certificateDir, selfSigned ? Certificate::SelfSigned : Certificate::CaSigned);
  }
  QList<QSslCertificate> caCertificates() const { return m_ca; }
  QUrl url(const QString &path) const;

  void setReply(const Reply &reply) { m_reply = reply; }
  int requestCount() const { return m_requests; }
  QByteArray lastRequest() const { return m_lastRequest; }

  // A loopback port on which nothing listens: a connection there is refused.
  static quint16 closedPort();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QSslCertificate m_certificate;
  QSslKey m_key;
  QList<QSslCertificate> m_ca;
  Reply m_reply;
  int m_requests = 0;
  QByteArray m_lastRequest;
};
