// GIF export of a 10 s 1280x720 30 fps clip at 5 and 15 pictures per second:
// the animated image encoder against the ffmpeg command with the same
// palette filters (palettegen stats_mode=single, paletteuse new=1) at the
// same rate, in one run. Counters: seconds and bytes of each, and the ratios
// ours / ffmpeg (time_ratio, size_ratio).
#include "QLXSharedModern/Animated GIF/AnimatedGIFAndPNGEncoder.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cstdio>

namespace {

bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString &clip()
{
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("clip.mp4"));
        runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-c:v", "libx264", "-preset",
                   "veryfast", "-pix_fmt", "yuv420p", file});
        return file;
    }();
    return path;
}

// Seconds taken by our encoder; 0 on failure.
double encodeOurs(double rate, const QString &output)
{
    AnimatedGIFAndPNGEncoder encoder;
    encoder.setFrameRate(rate);
    bool done = false;
    bool ok = false;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    encoder.startEncoding(QUrl::fromLocalFile(clip()), QUrl::fromLocalFile(output),
                          [&](bool success, const QUrl &, const plat::ErrorPtr &) {
                              done = true;
                              ok = success;
                              loop.quit();
                          });
    if (!done)
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return ok ? seconds : 0.0;
}

double encodeFfmpeg(double rate, const QString &output)
{
    QElapsedTimer timer;
    timer.start();
    const QString filters =
        QStringLiteral("fps=%1,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1").arg(rate);
    if (!runFfmpeg({"-i", clip(), "-vf", filters, "-loop", "0", output}))
        return 0.0;
    return timer.nsecsElapsed() / 1e9;
}

void BM_GifExportAgainstFfmpeg(benchmark::State &state)
{
    const double rate = static_cast<double>(state.range(0));
    if (clip().isEmpty() || !QFileInfo::exists(clip())) {
        state.SkipWithError("no clip");
        return;
    }
    double ours = 0;
    double theirs = 0;
    qint64 ourBytes = 0;
    qint64 theirBytes = 0;
    int run = 0;
    for (auto _ : state) {
        const QString mine = folder().filePath(QStringLiteral("ours-%1-%2.gif").arg(rate).arg(run));
        const QString reference = folder().filePath(QStringLiteral("ffmpeg-%1-%2.gif").arg(rate).arg(run));
        ++run;
        const double a = encodeOurs(rate, mine);
        const double b = encodeFfmpeg(rate, reference);
        if (a <= 0 || b <= 0) {
            state.SkipWithError("an encode failed");
            return;
        }
        ours += a;
        theirs += b;
        ourBytes = QFileInfo(mine).size();
        theirBytes = QFileInfo(reference).size();
        QFile::remove(mine);
        QFile::remove(reference);
    }
    state.counters["ours_s"] = ours / run;
    state.counters["ffmpeg_s"] = theirs / run;
    state.counters["time_ratio"] = ours / theirs;
    state.counters["ours_bytes"] = static_cast<double>(ourBytes);
    state.counters["ffmpeg_bytes"] = static_cast<double>(theirBytes);
    state.counters["size_ratio"] = static_cast<double>(ourBytes) / static_cast<double>(theirBytes);
}
BENCHMARK(BM_GifExportAgainstFfmpeg)->Arg(5)->Arg(15)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
