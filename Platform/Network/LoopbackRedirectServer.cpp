#include "Platform/Network/LoopbackRedirectServer.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <utility>

namespace plat {

const QString kLoopbackServerErrorDomain = QStringLiteral("plat.LoopbackRedirectServer");

namespace {
constexpr qint64 kMaxRequestHeadBytes = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Status";
    }
}
} // namespace

// The sockets of the open connections. They have no parent: a connection
// outlives a server stopped from inside its own answer.
struct LoopbackRedirectServer::Connections
{
    QList<QPointer<QTcpSocket>> sockets;

    void prune()
    {
        sockets.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    }
    void closeAll(const QTcpSocket *except)
    {
        const QList<QPointer<QTcpSocket>> open = std::exchange(sockets, {});
        for (const QPointer<QTcpSocket> &socket : open) {
            if (!socket)
                continue;
            if (socket == except) {
                sockets.append(socket);
                continue;
            }
            socket->abort();
            socket->deleteLater();
        }
    }
};

LoopbackRedirectServer::LoopbackRedirectServer(Handler handler)
    : m_handler(std::make_shared<Handler>(std::move(handler)))
    , m_connections(std::make_shared<Connections>())
{}

LoopbackRedirectServer::~LoopbackRedirectServer() { stop(); }

bool LoopbackRedirectServer::listen(quint16 firstPort, quint16 lastPort, ErrorPtr *error,
                                    const std::function<void(quint16)> &onPortTaken)
{
    stop();
    for (quint32 port = firstPort; port <= lastPort; ++port) {
        auto server = std::make_unique<QTcpServer>();
        if (server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
            m_server = std::move(server);
            QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { serve(); });
            return true;
        }
        if (onPortTaken)
            onPortTaken(quint16(port));
    }
    if (error)
        *error = Error::make(kLoopbackServerErrorDomain, kLoopbackNoFreePortError,
                             plat::format("No free port from %d to %d", int(firstPort), int(lastPort)));
    return false;
}

void LoopbackRedirectServer::stop()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_connections->closeAll(nullptr);
}

bool LoopbackRedirectServer::isListening() const { return m_server && m_server->isListening(); }

quint16 LoopbackRedirectServer::port() const { return m_server ? m_server->serverPort() : 0; }

void LoopbackRedirectServer::serve()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(nullptr);
        m_connections->prune();
        if (m_connections->sockets.size() >= kMaxOpenConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections->sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The whole life of a connection is bounded: its head, then the answer.
        QTimer::singleShot(kConnectionTimeLimit, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QTcpServer> server = m_server.get();
        QObject::connect(
            socket, &QTcpSocket::readyRead, socket,
            [weakHandler = std::weak_ptr<Handler>(m_handler),
             weakConnections = std::weak_ptr<Connections>(m_connections), socket, buffer, server] {
                if (buffer->contains("\r\n\r\n"))
                    return; // answered already; nothing more is read
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    if (buffer->size() > kMaxRequestHeadBytes) {
                        socket->abort();
                        socket->deleteLater();
                    }
                    return;
                }
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                LoopbackAnswer answer;
                if (requestLine.size() != 3 || requestLine[0] != "GET") {
                    answer.status = 400;
                    answer.body.clear();
                } else {
                    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
                    const auto handler = weakHandler.lock();
                    answer = handler && *handler ? (*handler)(target.path(), QUrlQuery(target)) : LoopbackAnswer {};
                }
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status)
                                   + "\r\nContent-Type: " + answer.contentType
                                   + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                                   + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + answer.body;
                socket->write(reply);
                socket->disconnectFromHost();
                if (!answer.stopListening)
                    return;
                // The handler may have stopped or replaced the server already.
                if (server)
                    server->close();
                if (const auto connections = weakConnections.lock())
                    connections->closeAll(socket);
            });
    }
}

} // namespace plat
