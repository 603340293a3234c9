#include "tests/Platform/Network/TestHttpsServer.h"

#include "Platform/Network/HttpClient.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <gtest/gtest.h>

namespace vktest {

namespace {

constexpr qint64 kKeptBodyBytes = 4 * 1024 * 1024;

bool run(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestCertificates makeCertificates()
{
    TestCertificates made;
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile ext(d + QStringLiteral("/server.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    run(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Vortiq Test Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
            "keyUsage=critical,keyCertSign,cRLSign"});
    run(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
            "/CN=127.0.0.1"});
    run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "server.ext"});
    run(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.pem", "-days", "2",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    made.authority = QSslCertificate(readFile(d + QStringLiteral("/ca.pem")));
    made.server = QSslCertificate(readFile(d + QStringLiteral("/server.pem")));
    made.serverKey = QSslKey(readFile(d + QStringLiteral("/server.key")), QSsl::Rsa);
    made.untrustedServer = QSslCertificate(readFile(d + QStringLiteral("/other.pem")));
    made.untrustedKey = QSslKey(readFile(d + QStringLiteral("/other.key")), QSsl::Rsa);
    return made;
}

} // namespace

const TestCertificates &testCertificates()
{
    static const TestCertificates made = [] {
        TestCertificates certificates = makeCertificates();
        plat::HttpClient::addTrustedCertificates({certificates.authority});
        return certificates;
    }();
    return made;
}

QUrlQuery TestRequest::form() const
{
    QUrlQuery parsed;
    for (QByteArray pair : body.split('&')) {
        pair.replace('+', ' ');
        const qsizetype at = pair.indexOf('=');
        if (at < 0)
            continue;
        // Kept fully encoded so that a value holding "&" or "=" survives.
        parsed.addQueryItem(QString::fromUtf8(pair.left(at)), QString::fromUtf8(pair.mid(at + 1)));
    }
    return parsed;
}

TestReply TestReply::json(const QByteArray &body, int status)
{
    TestReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

struct TestHttpsServer::Impl
{
    QSslServer server;
};

TestHttpsServer::TestHttpsServer(bool trusted)
    : m(std::make_unique<Impl>())
    , m_trusted(trusted)
{}

TestHttpsServer::~TestHttpsServer() = default;

bool TestHttpsServer::start()
{
    const TestCertificates &certificates = testCertificates();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_trusted ? certificates.server : certificates.untrustedServer);
    configuration.setPrivateKey(m_trusted ? certificates.serverKey : certificates.untrustedKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m->server.setSslConfiguration(configuration);
    QObject::connect(&m->server, &QTcpServer::pendingConnectionAvailable, &m->server, [this] {
        while (m->server.hasPendingConnections()) {
            auto *socket = static_cast<QSslSocket *>(m->server.nextPendingConnection());
            if (!socket)
                continue;
            auto buffer = std::make_shared<QByteArray>();
            auto request = std::make_shared<TestRequest>();
            auto headDone = std::make_shared<bool>(false);
            auto expected = std::make_shared<qint64>(0);
            auto dropped = std::make_shared<bool>(false);
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QSslSocket::readyRead, socket, [=, this] {
                *buffer += socket->readAll();
                for (;;) {
                    if (!*headDone) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const QList<QByteArray> lines = buffer->left(end).split('\n');
                        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                        *request = TestRequest();
                        request->method = first.value(0);
                        request->rawTarget = first.value(1);
                        const QUrl target(QStringLiteral("https://127.0.0.1") + QString::fromLatin1(first.value(1)));
                        request->path = target.path(QUrl::FullyEncoded);
                        request->query = QUrlQuery(target);
                        for (qsizetype i = 1; i < lines.size(); ++i) {
                            const qsizetype colon = lines[i].indexOf(':');
                            if (colon > 0)
                                request->headers.insert(lines[i].left(colon).trimmed().toLower(),
                                                        lines[i].mid(colon + 1).trimmed());
                        }
                        *expected = request->header("content-length").toLongLong();
                        buffer->remove(0, end + 4);
                        *headDone = true;
                    }
                    const qint64 take = qMin<qint64>(*expected - request->bodyBytes, buffer->size());
                    if (request->bodyBytes + take <= kKeptBodyBytes)
                        request->body += buffer->left(take);
                    else
                        request->body.clear();
                    request->bodyBytes += take;
                    buffer->remove(0, take);
                    if (dropAfterBodyBytes >= 0 && request->method == dropMethod
                        && request->bodyBytes >= dropAfterBodyBytes && !*dropped) {
                        if (--dropTimes <= 0)
                            dropAfterBodyBytes = -1;
                        *dropped = true;
                        requests.append(*request);
                        socket->abort();
                        return;
                    }
                    if (request->bodyBytes < *expected)
                        return;
                    requests.append(*request);
                    TestReply reply = handler ? handler(*request) : TestReply {404, {}, {}};
                    *headDone = false;
                    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
                    for (const auto &pair : reply.headers)
                        text += pair.first + ": " + pair.second + "\r\n";
                    const qint64 length = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
                    text += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + reply.body;
                    if (reply.announcedLength >= 0) {
                        socket->write(text);
                        socket->disconnectFromHost();
                        return;
                    }
                    if (reply.delayMs > 0) {
                        QTimer::singleShot(reply.delayMs, socket, [socket, text] { socket->write(text); });
                        return;
                    }
                    socket->write(text);
                    if (buffer->isEmpty())
                        return;
                }
            });
        }
    });
    return m->server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 TestHttpsServer::port() const { return m->server.serverPort(); }

QUrl TestHttpsServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
}

int TestHttpsServer::count(const QByteArray &method, const QString &path) const
{
    int n = 0;
    for (const auto &request : requests)
        if (request.method == method && request.path == path)
            ++n;
    return n;
}

} // namespace vktest
