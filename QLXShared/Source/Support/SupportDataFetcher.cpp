#include "QLXShared/Source/Support/SupportDataFetcher.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

const QString SupportDataFetcher::kErrorDomain = QStringLiteral("SupportDataFetcherErrorDomain");

namespace {

constexpr int kMaximumRedirects = 3;
constexpr auto kMainThreadWaitStep = std::chrono::milliseconds(20);

// What the fetching thread hands back. Guarded by mutex.
struct FetchState
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QByteArray body;
    plat::ErrorPtr error;

    void finish(QByteArray result, plat::ErrorPtr failure)
    {
        std::lock_guard lock(mutex);
        body = std::move(result);
        error = std::move(failure);
        done = true;
        finished.notify_all();
    }
};

plat::ErrorPtr fetchError(qint64 code, const QString &description)
{
    return plat::Error::make(SupportDataFetcher::kErrorDomain, code, description);
}

// The outcome of a finished reply.
void evaluateReply(QNetworkReply *reply, const QUrl &url, FetchState &state)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::OperationCanceledError && reply->property("tooLarge").toBool()) {
        state.finish({}, fetchError(SupportDataFetcher::kTooLargeError,
                                    plat::format("%@ is larger than the %d bytes allowed.", url.toDisplayString(),
                                                 SupportDataFetcher::kMaximumBodyBytes)));
    } else if (reply->error() != QNetworkReply::NoError) {
        state.finish({},
                     fetchError(SupportDataFetcher::kTransferError,
                                plat::format("Could not fetch %@: %@", url.toDisplayString(), reply->errorString())));
    } else if (status != 200 || reply->url().scheme() != QLatin1String("https")) {
        state.finish({}, fetchError(SupportDataFetcher::kTransferError,
                                    plat::format("Could not fetch %@: the server answered with status %d.",
                                                 url.toDisplayString(), status)));
    } else {
        state.finish(reply->readAll(), nullptr);
    }
}

// Runs on the fetching thread: starts the request; the thread quits when
// the reply has finished.
void startRequest(const QUrl &url, int timeoutMs, const std::shared_ptr<FetchState> &state, QObject *context)
{
    auto *manager = new QNetworkAccessManager(context);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > SupportDataFetcher::kMaximumBodyBytes || total > SupportDataFetcher::kMaximumBodyBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, url, state, manager] {
        evaluateReply(reply, url, *state);
        reply->deleteLater();
        manager->deleteLater();
        QThread::currentThread()->quit();
    });
}

void waitFor(FetchState &state)
{
    std::unique_lock lock(state.mutex);
    if (!plat::DispatchQueue::isMainThread()) {
        state.finished.wait(lock, [&state] { return state.done; });
        return;
    }
    while (!state.done) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lock.lock();
        state.finished.wait_for(lock, kMainThreadWaitStep, [&state] { return state.done; });
    }
}

} // namespace

std::optional<QByteArray> SupportDataFetcher::fetch(const QUrl &url, int timeoutMs, plat::ErrorPtr *error)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        plat::fail(error, fetchError(kRefusedAddressError, plat::format("Only https addresses are fetched, not \"%@\".",
                                                                        url.toDisplayString())));
        return std::nullopt;
    }
    auto state = std::make_shared<FetchState>();
    QThread thread;
    thread.setObjectName(QStringLiteral("support.fetch"));
    QObject context;
    context.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &context,
                     [url, timeoutMs, state, &context] { startRequest(url, timeoutMs, state, &context); });
    thread.start();
    waitFor(*state);
    thread.wait();
    if (state->error) {
        plat::fail(error, state->error);
        return std::nullopt;
    }
    return state->body;
}
