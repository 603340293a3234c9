#pragma once
// The small HTTP server that receives a browser's sign-in redirect. It binds
// 127.0.0.1 only, on the first free port of a range, reads one request line
// per connection (headers capped), hands the path and query to the handler
// and writes the handler's answer. When the handler says so the server stops
// listening after that answer: a sign-in takes one redirect.
//
// A connection gets kConnectionTimeLimit to send its request head and take
// the answer, then it is closed; at most kMaxOpenConnections are open at
// once (one more is closed as it arrives). Stopping, by stop() or after the
// one redirect, closes every connection still open.
//
// Threads: main thread (connections are served by the main event loop).
#include "PlatformNetworkExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;

namespace plat {

PLAT_NETWORK_EXPORT extern const QString kLoopbackServerErrorDomain; // "plat.LoopbackRedirectServer"
enum LoopbackServerError : qint64 {
    kLoopbackNoFreePortError = 1, // every port of the range was taken
};

struct PLAT_NETWORK_EXPORT LoopbackAnswer
{
    QByteArray body;
    QByteArray contentType = "text/html; charset=utf-8";
    int status = 200;
    bool stopListening = false;
};

class PLAT_NETWORK_EXPORT LoopbackRedirectServer
{
public:
    using Handler = std::function<LoopbackAnswer(const QString &path, const QUrlQuery &query)>;
    static constexpr std::chrono::milliseconds kConnectionTimeLimit {5000};
    static constexpr int kMaxOpenConnections = 16;

    explicit LoopbackRedirectServer(Handler handler);
    ~LoopbackRedirectServer();
    LoopbackRedirectServer(const LoopbackRedirectServer &) = delete;
    LoopbackRedirectServer &operator=(const LoopbackRedirectServer &) = delete;

    // Binds the first free port of [firstPort, lastPort] on 127.0.0.1.
    // Calls `onPortTaken` for each taken port before trying the next.
    bool listen(quint16 firstPort, quint16 lastPort, ErrorPtr *error = nullptr,
                const std::function<void(quint16)> &onPortTaken = {});
    void stop();
    bool isListening() const;
    quint16 port() const;

private:
    struct Connections;
    void serve();

    std::shared_ptr<Handler> m_handler;
    std::shared_ptr<Connections> m_connections;
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace plat
