// The HTTP client against a local HTTPS server of the test's own authority.
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/support/VkTest.h"

#include "Platform/Network/HttpClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;

namespace {

QString writeFile(QTemporaryFile &file, qint64 size)
{
    EXPECT_TRUE(file.open());
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7);
    for (qint64 left = size; left > 0; left -= chunk.size())
        file.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    file.flush();
    return file.fileName();
}

HttpResponse startAndWait(const HttpRequest &request, QList<qint64> *progress = nullptr, bool *onMain = nullptr)
{
    HttpResponse result;
    bool done = false;
    HttpClient::start(
        request,
        [progress](qint64 sent, qint64) {
            if (progress)
                progress->append(sent);
        },
        [&](const HttpResponse &response) {
            result = response;
            done = true;
            if (onMain)
                *onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 20000));
    return result;
}

} // namespace

TEST(HttpClientStreamedBody, PutsTheWholeFileWithLengthAndProgressOnTheMainThread)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {201, {{"Location", "/done"}}, "ok"}; };
    QTemporaryFile file;
    const qint64 size = 3 * 1024 * 1024 + 17;
    HttpRequest request;
    request.method = "PUT";
    request.url = server.url(QStringLiteral("/upload"));
    request.bodyFilePath = writeFile(file, size);
    request.setHeader("Content-Type", "video/mp4");
    QList<qint64> progress;
    bool onMain = false;
    const HttpResponse response = startAndWait(request, &progress, &onMain);
    ASSERT_FALSE(response.error) << response.error->description().toStdString();
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.header("location"), QByteArray("/done"));
    EXPECT_TRUE(onMain);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].bodyBytes, size);
    EXPECT_EQ(server.requests[0].header("content-length").toLongLong(), size);
    EXPECT_EQ(server.requests[0].header("content-type"), QByteArray("video/mp4"));
    file.seek(0);
    EXPECT_EQ(server.requests[0].body, file.readAll());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), size);
}

TEST(HttpClientStreamedBody, StartsAtTheOffsetAndRefusesWhatIsNotARegularFile)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, {}}; };
    QTemporaryFile file;
    HttpRequest request;
    request.method = "PUT";
    request.url = server.url(QStringLiteral("/upload"));
    request.bodyFilePath = writeFile(file, 1000);
    request.bodyFileOffset = 600;
    EXPECT_FALSE(startAndWait(request).error);
    ASSERT_EQ(server.requests.size(), 1);
    file.seek(600);
    EXPECT_EQ(server.requests[0].body, file.readAll());

    request.bodyFilePath = QDir::tempPath(); // a folder
    const HttpResponse refused = startAndWait(request);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), plat::kHttpFileError);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(HttpClientSafety, RefusesPlainHttpAndUnknownAuthoritiesAndCapsAnswers)
{
    vktest::TestHttpsServer untrusted(false);
    ASSERT_TRUE(untrusted.start());
    untrusted.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, "secret page"}; };
    HttpRequest request;
    request.url = untrusted.url(QStringLiteral("/"));
    const HttpResponse tls = startAndWait(request);
    ASSERT_TRUE(tls.error);
    EXPECT_EQ(tls.error->code(), plat::kHttpTransportError);
    EXPECT_TRUE(untrusted.requests.isEmpty());

    struct Case
    {
        const char *url;
        bool allowed;
    } cases[] = {{"http://example.org/x", false}, {"http://127.0.0.1:9/x", true}, {"http://localhost:9/", true},
                 {"ftp://127.0.0.1/", false},     {"https://example.org/", true}, {"https://u:p@example.org/", false},
                 {"http://[::1]:80/", true},      {"http://10.0.0.1/", false}};
    for (const auto &c : cases)
        EXPECT_EQ(HttpClient::isAllowedUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
    request.url = QUrl(QStringLiteral("http://example.org/"));
    const HttpResponse plain = startAndWait(request);
    ASSERT_TRUE(plain.error);
    EXPECT_EQ(plain.error->code(), plat::kHttpInsecureAddressError);

    vktest::TestHttpsServer big;
    ASSERT_TRUE(big.start());
    big.handler = [](const vktest::TestRequest &) {
        return vktest::TestReply {200, {}, QByteArray(HttpClient::kMaxResponseBytes + 10, 'x')};
    };
    request.url = big.url(QStringLiteral("/big"));
    const HttpResponse capped = startAndWait(request);
    ASSERT_TRUE(capped.error);
    EXPECT_EQ(capped.error->code(), plat::kHttpBodyTooLargeError);
    EXPECT_TRUE(capped.body.isEmpty());
}

TEST(HttpClientSync, AnswersOnTheMainThreadAndElsewhereAndTimesOut)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &request) {
        vktest::TestReply reply {302, {{"Location", "https://elsewhere.example/"}}, "moved"};
        if (request.path == QLatin1String("/slow"))
            reply.delayMs = 1500;
        return reply;
    };
    HttpRequest request;
    request.url = server.url(QStringLiteral("/moved"));
    // Redirects are not followed: the caller sees the 3xx.
    const HttpResponse main = HttpClient::sendSync(request);
    EXPECT_EQ(main.status, 302);
    EXPECT_EQ(main.header("Location"), QByteArray("https://elsewhere.example/"));

    request.url = server.url(QStringLiteral("/slow"));
    const HttpResponse late = HttpClient::sendSync(request, std::chrono::milliseconds(300));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code(), plat::kHttpTimedOutError);

    // From another thread, while the main loop serves the server.
    HttpResponse fromWorker;
    std::atomic<bool> done {false};
    request.url = server.url(QStringLiteral("/moved"));
    std::thread worker([&] {
        fromWorker = HttpClient::sendSync(request);
        done = true;
    });
    EXPECT_TRUE(vktest::waitUntil([&] { return done.load(); }, 15000));
    worker.join();
    EXPECT_EQ(fromWorker.status, 302);
}

TEST(HttpClientCancel, ACancelledUploadCompletesOnceAsCancelled)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, {}}; };
    QTemporaryFile file;
    HttpRequest request;
    request.method = "PUT";
    request.url = server.url(QStringLiteral("/upload"));
    request.bodyFilePath = writeFile(file, 64 * 1024 * 1024);
    int completions = 0;
    HttpResponse result;
    plat::HttpOperationPtr operation;
    operation = HttpClient::start(
        request,
        [&](qint64 sent, qint64) {
            if (sent > 0 && operation)
                operation->cancel();
        },
        [&](const HttpResponse &response) {
            ++completions;
            result = response;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return completions > 0; }, 20000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(result.cancelled);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), plat::kHttpCancelledError);
    EXPECT_TRUE(operation->isCancelled());
}
