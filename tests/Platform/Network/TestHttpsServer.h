#pragma once
// A small HTTPS server run by a test on 127.0.0.1, with a certificate
// authority made for the test run (the openssl command); the client trusts
// that authority through HttpClient::addTrustedCertificates. Each request is
// answered by the test's handler; bodies above 4 MB are counted, not kept.
// It can drop a connection after a number of body bytes, to interrupt an
// upload. Runs on the main event loop.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>
#include <memory>

class QSslServer;

namespace vktest {

struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server; // for 127.0.0.1 and localhost, signed by authority
    QSslKey serverKey;
    QSslCertificate untrustedServer; // self-signed, trusted by nobody
    QSslKey untrustedKey;
};

// Made once per process; also adds the authority to the client's trust.
const TestCertificates &testCertificates();

struct TestRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray rawTarget;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body; // empty when larger than 4 MB
    qint64 bodyBytes = 0;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // Form body pairs, decoded.
    QUrlQuery form() const;
};

struct TestReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    // When set, the Content-Length announced instead of the body's, and the
    // connection closes after the body: a body cut short.
    qint64 announcedLength = -1;
    static TestReply json(const QByteArray &body, int status = 200);
};

class TestHttpsServer
{
public:
    using Handler = std::function<TestReply(const TestRequest &request)>;

    explicit TestHttpsServer(bool trusted = true);
    ~TestHttpsServer();

    bool start();
    quint16 port() const;
    QUrl url(const QString &pathAndQuery = QString()) const; // https://127.0.0.1:<port><path>

    Handler handler;
    QList<TestRequest> requests;
    // Drops the connection once this many body bytes of a request with the
    // method have arrived; -1: never. Applies to the next `dropTimes`
    // requests. (The client's network stack resends a request whose
    // connection closed three times by itself before it reports the failure.)
    qint64 dropAfterBodyBytes = -1;
    int dropTimes = 1;
    QByteArray dropMethod = "PUT";

    int count(const QByteArray &method, const QString &path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    bool m_trusted;
};

} // namespace vktest
