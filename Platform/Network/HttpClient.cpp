#include "Platform/Network/HttpClient.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace plat {

const QString kHttpClientErrorDomain = QStringLiteral("plat.HttpClient");

namespace {

ErrorPtr clientError(qint64 code, const QString &message)
{
    return Error::make(kHttpClientErrorDomain, code, {{kLocalizedDescriptionKey, message}});
}

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void onMainThread(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

QNetworkAccessManager &mainManager()
{
    // Made on the main thread the first time a request runs; lives with the process.
    static QNetworkAccessManager *manager = [] {
        auto *made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return made;
    }();
    return *manager;
}

std::atomic<qint64> &httpStallTimeoutMs()
{
    static std::atomic<qint64> milliseconds {HttpClient::kDefaultStallTimeout.count()};
    return milliseconds;
}

// The file at `path` opened for reading, only when the name itself is not a
// link and what was opened is a regular file (checked on the descriptor, so
// nothing can be swapped in between); null otherwise.
QFile *httpOpenRegularFile(const QString &path, QObject *parent)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status
    {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    auto *file = new QFile(parent);
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        delete file;
        return nullptr;
    }
    return file;
}

// A text for a quoted header parameter: no line break, no quote.
QByteArray httpHeaderParameter(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes)
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    return bytes;
}

// Qt reports some statuses as reply errors as well; those are answers, not
// transfer failures. Any other error is a failure of the transfer.
bool httpErrorIsTheStatus(QNetworkReply::NetworkError error, int status)
{
    if (status < 400)
        return false;
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError: return true;
    default: return false;
    }
}

} // namespace

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return {};
}

void HttpRequest::setFormBody(const QList<QPair<QString, QString>> &pairs)
{
    QByteArray text;
    for (const auto &pair : pairs) {
        if (!text.isEmpty())
            text += '&';
        text += HttpClient::percentEncodeUnreserved(pair.first) + '='
                + HttpClient::percentEncodeUnreserved(pair.second);
    }
    body = text;
    setHeader("Content-Type", "application/x-www-form-urlencoded");
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return {};
}

// The reply and what it reads, owned by the thread that runs the request.
class HttpOperationPrivate
{
public:
    static void run(QNetworkAccessManager &manager, const HttpRequest &request, const HttpOperationPtr &operation,
                    const HttpClient::Progress &progress, const HttpClient::Completion &completion);

    QPointer<QNetworkReply> reply;
    QByteArray body;
    bool tooLarge = false;
    bool stalled = false;
    qint64 lastSent = 0; // progress is reported only when it grows
};

HttpOperation::HttpOperation()
    : m_private(std::make_shared<HttpOperationPrivate>())
{}
HttpOperation::~HttpOperation() = default;

void HttpOperation::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    std::weak_ptr<HttpOperationPrivate> weak = m_private;
    auto abort = [weak] {
        if (auto strong = weak.lock(); strong && strong->reply)
            strong->reply->abort();
    };
    if (m_private->reply && m_private->reply->thread() == QThread::currentThread())
        abort();
    else
        onMainThread(abort);
}

// Starts the request on `manager` (on the manager's thread) and wires the
// reply to the operation; completion is called exactly once.
void HttpOperationPrivate::run(QNetworkAccessManager &manager, const HttpRequest &request,
                               const HttpOperationPtr &operation, const HttpClient::Progress &progress,
                               const HttpClient::Completion &completion)
{
    auto finish = [operation, completion](HttpResponse response) {
        if (operation->m_finished.exchange(true))
            return;
        if (completion)
            completion(response);
    };
    // A request that cannot be sent ends at once with the reason.
    auto fail = [&finish](ErrorPtr error) {
        HttpResponse response;
        response.error = std::move(error);
        finish(response);
    };
    if (operation->isCancelled()) {
        HttpResponse response;
        response.cancelled = true;
        response.error = clientError(kHttpCancelledError, QStringLiteral("The request was cancelled"));
        finish(response);
        return;
    }
    if (!HttpClient::isAllowedUrl(request.url)) {
        fail(clientError(
            kHttpInsecureAddressError,
            plat::format("Refusing to send a request to %@: only https addresses are allowed", request.url.host())));
        return;
    }

    QNetworkRequest netRequest(request.url);
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &pair : request.headers)
        netRequest.setRawHeader(pair.first, pair.second);

    QNetworkReply *reply = nullptr;
    QIODevice *bodyDevice = nullptr;
    QHttpMultiPart *multipart = nullptr;
    if (!request.parts.isEmpty()) {
        multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &part : request.parts) {
            QHttpPart httpPart;
            QByteArray disposition = "form-data; name=\"" + httpHeaderParameter(part.name) + "\"";
            if (!part.filePath.isEmpty()) {
                auto *file = httpOpenRegularFile(part.filePath, multipart);
                if (!file) {
                    delete multipart;
                    fail(clientError(kHttpFileError, plat::format("%@ is not a regular file", part.filePath)));
                    return;
                }
                disposition += "; filename=\"" + httpHeaderParameter(part.fileName) + "\"";
                httpPart.setBodyDevice(file);
            } else {
                httpPart.setBody(part.data);
            }
            httpPart.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            httpPart.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
            multipart->append(httpPart);
        }
        reply = manager.sendCustomRequest(netRequest, request.method, multipart);
        multipart->setParent(reply);
    } else if (!request.bodyFilePath.isEmpty()) {
        auto *file = httpOpenRegularFile(request.bodyFilePath, nullptr);
        if (!file) {
            fail(clientError(kHttpFileError, plat::format("Cannot open %@ as a regular file", request.bodyFilePath)));
            return;
        }
        const qint64 offset = qBound<qint64>(0, request.bodyFileOffset, file->size());
        if (offset > 0)
            file->seek(offset);
        if (request.header("Content-Length").isEmpty())
            netRequest.setHeader(QNetworkRequest::ContentLengthHeader, file->size() - offset);
        bodyDevice = file;
        reply = manager.sendCustomRequest(netRequest, request.method, file);
        file->setParent(reply);
    } else if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT"
               || request.method == "PATCH") {
        reply = manager.sendCustomRequest(netRequest, request.method, request.body);
    } else {
        reply = manager.sendCustomRequest(netRequest, request.method);
    }
    Q_UNUSED(bodyDevice);

    auto state = operation->m_private;
    state->reply = reply;
    // Any byte sent or received restarts the limit; a request that moves
    // nothing for the whole limit is aborted.
    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(HttpClient::stallTimeout());
    QObject::connect(stall, &QTimer::timeout, reply, [state, reply] {
        state->stalled = true;
        reply->abort();
    });
    const auto progressed = [stall] { stall->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, stall, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, stall, progressed);
    stall->start();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply] {
        const QByteArray chunk = reply->readAll();
        if (state->body.size() + chunk.size() > HttpClient::kMaxResponseBytes) {
            state->tooLarge = true;
            reply->abort();
            return;
        }
        state->body += chunk;
    });
    if (progress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [operation, progress, state](qint64 sent, qint64 total) {
                             if (operation->isCancelled() || operation->isFinished() || sent <= state->lastSent)
                                 return;
                             state->lastSent = sent;
                             progress(sent, total);
                         });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply, operation, finish, stall] {
        stall->stop();
        if (!state->tooLarge) {
            const QByteArray rest = reply->readAll();
            if (state->body.size() + rest.size() > HttpClient::kMaxResponseBytes)
                state->tooLarge = true;
            else
                state->body += rest;
        }
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.isHttp = status.isValid();
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = state->body;
        if (state->tooLarge) {
            response.body.clear();
            response.error = clientError(kHttpBodyTooLargeError, QStringLiteral("The answer was too large"));
        } else if (operation->isCancelled()) {
            response.cancelled = true;
            response.error = clientError(kHttpCancelledError, QStringLiteral("The request was cancelled"));
        } else if (state->stalled) {
            response.error = clientError(kHttpTimedOutError,
                                         plat::format("The request made no progress for %lld s",
                                                      qint64((HttpClient::stallTimeout().count() + 999) / 1000)));
        } else if (reply->error() != QNetworkReply::NoError
                   && !(response.isHttp && httpErrorIsTheStatus(reply->error(), response.status))) {
            response.error = clientError(kHttpTransportError, reply->errorString());
        }
        state->reply = nullptr;
        reply->deleteLater();
        finish(response);
    });
}

HttpOperationPtr HttpClient::start(HttpRequest request, Progress uploadProgress, Completion completion)
{
    HttpOperationPtr operation(new HttpOperation());
    onMainThread([request = std::move(request), operation, uploadProgress = std::move(uploadProgress),
                  completion = std::move(completion)] {
        HttpOperationPrivate::run(mainManager(), request, operation, uploadProgress, completion);
    });
    return operation;
}

HttpResponse HttpClient::sendSync(const HttpRequest &request, std::chrono::milliseconds timeout)
{
    auto result = std::make_shared<HttpResponse>();
    auto done = std::make_shared<bool>(false);
    HttpOperationPtr operation;
    if (isMainThread()) {
        operation = start(request, {}, [result, done](const HttpResponse &response) {
            *result = response;
            *done = true;
        });
        waitUntil([done] { return *done; }, timeout);
    } else {
        QNetworkAccessManager manager;
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        operation.reset(new HttpOperation());
        QEventLoop loop;
        HttpOperationPrivate::run(manager, request, operation, {}, [result, done, &loop](const HttpResponse &response) {
            *result = response;
            *done = true;
            loop.quit();
        });
        if (!*done) {
            QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!*done && operation->m_private->reply)
            operation->m_private->reply->abort();
        // The reply belongs to the manager of this frame; its finished
        // handler has run by now or never will.
        operation->m_finished = true;
    }
    if (!*done) {
        if (operation)
            operation->cancel();
        HttpResponse timedOut;
        timedOut.error = clientError(kHttpTimedOutError, QStringLiteral("The request timed out"));
        return timedOut;
    }
    return *result;
}

std::chrono::milliseconds HttpClient::stallTimeout() { return std::chrono::milliseconds(httpStallTimeoutMs().load()); }

void HttpClient::setStallTimeout(std::chrono::milliseconds timeout) { httpStallTimeoutMs() = timeout.count(); }

bool HttpClient::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

void HttpClient::addTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool HttpClient::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds slice)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() <= timeout.count()) {
        QEventLoop loop;
        QTimer::singleShot(slice, &loop, &QEventLoop::quit);
        // Wake early when the answer arrives: poll often inside the slice.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
    }
    return done();
}

QByteArray HttpClient::percentEncodeUnreserved(const QString &text) { return text.toUtf8().toPercentEncoding(); }

} // namespace plat
