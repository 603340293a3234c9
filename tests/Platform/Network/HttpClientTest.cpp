// The HTTP client against a local HTTPS server of the test's own authority.
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/support/VkTest.h"

#include "Platform/Network/HttpClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>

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

    // A folder, a link to the regular file and a pipe (opened without
    // blocking) are refused, as a body and as a part.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link.mov"));
    ASSERT_TRUE(QFile::link(file.fileName(), link));
    const QString pipe = dir.filePath(QStringLiteral("pipe.mov"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &path : {QDir::tempPath(), link, pipe}) {
        request.bodyFilePath = path;
        const HttpResponse refused = startAndWait(request);
        ASSERT_TRUE(refused.error) << qPrintable(path);
        EXPECT_EQ(refused.error->code(), plat::kHttpFileError) << qPrintable(path);
        HttpRequest multipart;
        multipart.method = "POST";
        multipart.url = request.url;
        multipart.parts.append({QStringLiteral("file"), {}, path, QStringLiteral("m.mov")});
        const HttpResponse refusedPart = startAndWait(multipart);
        ASSERT_TRUE(refusedPart.error) << qPrintable(path);
        EXPECT_EQ(refusedPart.error->code(), plat::kHttpFileError) << qPrintable(path);
    }
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(HttpClientStreamedBody, AFileNameStaysOnItsHeaderLine)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, {}}; };
    QTemporaryFile file;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/form"));
    request.parts.append(
        {QStringLiteral("video"), {}, writeFile(file, 10), QStringLiteral("a\r\nX-Injected: 1\r\n\r\n\"b.mov")});
    EXPECT_FALSE(startAndWait(request).error);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray body = server.requests[0].body;
    EXPECT_TRUE(body.contains("filename=\"a__X-Injected: 1_____b.mov\"\r\n")) << body.left(400).toStdString();
    EXPECT_FALSE(body.contains("\r\nX-Injected"));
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

TEST(HttpClientSafety, ATransferErrorIsAnErrorWhateverTheStatus)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &request) {
        vktest::TestReply reply {200, {}, "twelve bytes"};
        if (request.path == QLatin1String("/short"))
            reply.announcedLength = 100;
        else if (request.path == QLatin1String("/gzip"))
            reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        else if (request.path == QLatin1String("/missing"))
            reply.status = 404;
        return reply;
    };
    struct Case
    {
        const char *path;
        int status;
        bool failed;
    } cases[] = {{"/short", 200, true}, {"/gzip", 200, true}, {"/missing", 404, false}, {"/whole", 200, false}};
    for (const auto &c : cases) {
        HttpRequest request;
        request.url = server.url(QString::fromLatin1(c.path));
        const HttpResponse response = startAndWait(request);
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(bool(response.error), c.failed) << c.path;
        EXPECT_EQ(response.isSuccess(), !c.failed && c.status == 200) << c.path;
        if (c.failed && response.error) {
            EXPECT_EQ(response.error->code(), plat::kHttpTransportError) << c.path;
        }
    }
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

TEST(HttpClientStall, ARequestThatMakesNoProgressFails)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &request) {
        vktest::TestReply reply {200, {}, "answer"};
        if (request.path == QLatin1String("/silent"))
            reply.delayMs = 4000;
        return reply;
    };
    HttpClient::setStallTimeout(std::chrono::milliseconds(400));
    HttpRequest request;
    request.url = server.url(QStringLiteral("/silent"));
    QElapsedTimer clock;
    clock.start();
    const HttpResponse stalled = startAndWait(request);
    const qint64 elapsed = clock.elapsed();
    request.url = server.url(QStringLiteral("/prompt"));
    const HttpResponse prompt = startAndWait(request);
    HttpClient::setStallTimeout(HttpClient::kDefaultStallTimeout);
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->code(), plat::kHttpTimedOutError);
    EXPECT_LT(elapsed, 3000);
    EXPECT_TRUE(prompt.isSuccess());
    EXPECT_EQ(prompt.body, QByteArray("answer"));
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
