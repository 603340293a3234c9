// Peak memory of streaming a 1 GB file as an HTTP PUT body to a local server,
// beside a plain loop that reads the same file in 64 KB pieces. The client
// must never hold the file: its peak resident memory should stay close to the
// plain loop's.
//
// The file is sparse (it takes no disk space); the server on 127.0.0.1 counts
// and discards what it receives. Resident memory is sampled every 5 ms on a
// thread of its own; the counters give the peak above the level before the
// run, in megabytes, and the ratio upload / plain loop.
#include "Platform/Network/HttpClient.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr qint64 kFileBytes = qint64(1) << 30;

qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Samples resident memory while it lives; peak() is the highest value above
// the level at its start.
class PeakSampler
{
public:
    PeakSampler()
        : m_base(residentBytes())
        , m_peak(m_base)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const qint64 now = residentBytes();
                if (now > m_peak)
                    m_peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~PeakSampler() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double peakMegabytes() const { return double(m_peak - m_base) / (1024.0 * 1024.0); }

private:
    qint64 m_base;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

QString sparseFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("big.mov"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(kFileBytes);
    return path;
}

double plainLoopPeak(const QString &path)
{
    PeakSampler sampler;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
        total += n;
    benchmark::DoNotOptimize(total);
    sampler.stop();
    return sampler.peakMegabytes();
}

// A server that answers 200 once the whole body has arrived.
class CountingServer
{
public:
    CountingServer()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            auto head = std::make_shared<bool>(false);
            auto received = std::make_shared<qint64>(0);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, received] {
                QByteArray data = socket->readAll();
                if (!*head) {
                    const qsizetype end = data.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    *head = true;
                    data.remove(0, end + 4);
                }
                *received += data.size();
                if (*received >= kFileBytes)
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

double uploadPeak(const QString &path, CountingServer &server, bool *ok)
{
    PeakSampler sampler;
    plat::HttpRequest request;
    request.method = "PUT";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.port()));
    request.bodyFilePath = path;
    request.setHeader("Content-Type", "video/mp4");
    bool done = false;
    plat::HttpClient::start(request, {}, [&](const plat::HttpResponse &response) {
        *ok = response.isSuccess();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    sampler.stop();
    return sampler.peakMegabytes();
}

void BM_StreamedUploadPeakMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = sparseFile(dir);
    CountingServer server;
    double loop = 0;
    double upload = 0;
    bool ok = true;
    for (auto _ : state) {
        loop = plainLoopPeak(path);
        bool succeeded = false;
        upload = uploadPeak(path, server, &succeeded);
        ok = ok && succeeded;
    }
    if (!ok)
        state.SkipWithError("the upload failed");
    state.counters["plain_loop_peak_MB"] = loop;
    state.counters["upload_peak_MB"] = upload;
    state.counters["upload_minus_loop_MB"] = upload - loop;
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_StreamedUploadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
