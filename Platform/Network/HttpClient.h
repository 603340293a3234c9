#pragma once
// The HTTP client of the video services: requests with form, multipart or raw
// bodies, a file streamed from disk as the body (never read whole), headers,
// upload progress, cancel, and a synchronous form bounded in time.
//
// Only https leaves the machine: a plain http address is refused unless it
// names the loopback interface (the sign-in redirect pages). Certificates are
// always verified against the system's authorities plus the ones a caller
// adds with addTrustedCertificates (tests add their own authority). Redirects
// are never followed: the caller sees the 3xx answer with its Location.
// Answers are outside input: bodies are capped at kMaxResponseBytes. A
// transfer error (a body cut short, one that cannot be decoded) is an error
// whatever status arrived. A request that makes no progress (nothing sent,
// nothing received) for stallTimeout() fails with kHttpTimedOutError.
// A file sent as a body or a part is opened without following a link and
// must be a regular file once opened.
//
// Threads: start() may be called on any thread; the request runs on the main
// thread's event loop and every callback (progress, completion) is called on
// the main queue, once the operation has begun. sendSync() works on any thread:
// on the main thread it turns the main event loop in 0.2 s slices until the
// answer comes or the time-out passes (so other main-queue work runs
// meanwhile); on another thread it runs a private loop of that thread.
#include "PlatformNetworkExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QSslCertificate;

namespace plat {

PLAT_NETWORK_EXPORT extern const QString kHttpClientErrorDomain; // "plat.HttpClient"
enum HttpClientError : qint64 {
    kHttpInsecureAddressError = 1, // not https and not loopback http
    kHttpTransportError = 2, // connection, TLS or protocol failure
    kHttpCancelledError = 3, // cancelled by the caller
    kHttpTimedOutError = 4, // no answer within the time-out
    kHttpBodyTooLargeError = 5, // the answer exceeded kMaxResponseBytes
    kHttpFileError = 6, // the body file cannot be opened as a regular file
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct PLAT_NETWORK_EXPORT HttpMultipartPart
{
    QString name;
    QByteArray data; // used when filePath is empty
    QString filePath; // a regular file, streamed
    QString fileName;
    QByteArray contentType = "application/octet-stream";
};

struct PLAT_NETWORK_EXPORT HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body; // sent when bodyFilePath and parts are empty
    QString bodyFilePath; // a regular file streamed as the body
    qint64 bodyFileOffset = 0; // where the streamed body starts in that file
    QList<HttpMultipartPart> parts; // multipart/form-data body

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    // "application/x-www-form-urlencoded" body of the pairs, keys and values
    // escaped with the unreserved set.
    void setFormBody(const QList<QPair<QString, QString>> &pairs);
};

struct PLAT_NETWORK_EXPORT HttpResponse
{
    bool isHttp = false; // an HTTP answer came (any status)
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    ErrorPtr error; // set on transport failure, cancel, time-out, refusal
    bool cancelled = false;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool isSuccess() const { return isHttp && status >= 200 && status < 300 && !error; }
};

class HttpOperationPrivate;

// One request in flight. Cancel is safe from the main thread at any time;
// a cancelled operation completes once, with cancelled = true.
class PLAT_NETWORK_EXPORT HttpOperation
{
public:
    ~HttpOperation();
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished.load(); }

private:
    friend class HttpClient;
    friend class HttpOperationPrivate;
    HttpOperation();
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_finished {false};
    std::shared_ptr<HttpOperationPrivate> m_private;
};
using HttpOperationPtr = std::shared_ptr<HttpOperation>;

class PLAT_NETWORK_EXPORT HttpClient
{
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    using Completion = std::function<void(const HttpResponse &response)>;

    static constexpr qint64 kMaxResponseBytes = 8 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultSyncTimeout {10000};
    static constexpr std::chrono::milliseconds kRunLoopSlice {200};
    static constexpr std::chrono::milliseconds kDefaultStallTimeout {60000};

    HttpClient() = delete;

    static HttpOperationPtr start(HttpRequest request, Progress uploadProgress, Completion completion);
    static HttpResponse sendSync(const HttpRequest &request, std::chrono::milliseconds timeout = kDefaultSyncTimeout);

    // How long a request may go without progress before it fails; the same
    // for every request of the process (kDefaultStallTimeout; tests shorten it).
    static std::chrono::milliseconds stallTimeout();
    static void setStallTimeout(std::chrono::milliseconds timeout);

    // https anywhere, or http to 127.0.0.0/8, ::1 or "localhost".
    static bool isAllowedUrl(const QUrl &url);
    static void addTrustedCertificates(const QList<QSslCertificate> &certificates);

    // Turns the current thread's event loop in slices until done() answers
    // true or the time-out passes; answers done() at the end.
    static bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = kDefaultSyncTimeout,
                          std::chrono::milliseconds slice = kRunLoopSlice);

    // RFC 3986 percent-encoding with the unreserved set (A-Z a-z 0-9 - . _ ~).
    static QByteArray percentEncodeUnreserved(const QString &text);
};

} // namespace plat
