// Playback of a generated H.264 + AAC movie (1920 x 1080 at 30 and at 60
// frames per second, VK_PLAYBACK_SECONDS long, 60 by default) with its sound
// through the player: a display link at 60 Hz takes the picture due at each
// refresh from the pull output and uploads it into an OpenGL texture.
// Reported: frames shown and dropped (frames of the movie never shown between
// the first and the last one shown), the offset between the picture shown
// and the sound heard at the same refresh (the player's time is the sound
// heard), and the CPU used; beside it, the CPU seconds of the `ffmpeg`
// command decoding the same movie (sound and pictures, nothing written) in
// the same run. Goal: none dropped, the offset within one frame.
// Run on an X server with a sound server (scripts/with-test-services).
#include "Platform/Foundation/HostClock.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBufferUpload.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/DisplayLink.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"

#include "BenchCpuTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

int playbackSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("VK_PLAYBACK_SECONDS");
    return seconds > 0 ? seconds : 60;
}

// Runs `ffmpeg` with the arguments; its CPU seconds, or -1 when it failed.
double playbackRunFFmpeg(const QStringList &arguments)
{
    std::vector<QByteArray> bytes {"ffmpeg"};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    return benchRunPeerCpuSeconds(argv.data());
}

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// What the display link saw; written on its thread, read once it stopped.
struct PlaybackRecord
{
    std::mutex mutex;
    std::vector<bool> shown; // by frame number
    std::int64_t first = -1, last = -1;
    int refreshes = 0, uploads = 0, failedUploads = 0;
    double worstOffset = 0; // seconds: |sound heard - picture shown| at a refresh
    double offsetSum = 0;
    int offsets = 0;
};

void BM_PlaybackWithSound(benchmark::State &state)
{
    const int fps = int(state.range(0));
    const int seconds = playbackSeconds();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("movie-%1.mov").arg(fps));
    if (playbackRunFFmpeg({"-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(fps).arg(seconds),
                           "-f",
                           "lavfi",
                           "-i",
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           movie})
        < 0) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const auto asset = plat::MediaAsset::assetWithPath(movie);
    plat::MediaAssetTrackPtr video, audio;
    for (const auto &track : asset ? asset->tracks() : std::vector<plat::MediaAssetTrackPtr> {}) {
        if (track->isVideo() && !video)
            video = track;
        else if (track->isAudio() && !audio)
            audio = track;
    }
    if (!video || !audio) {
        state.SkipWithError("the movie has no picture or sound track");
        return;
    }
    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    const auto upload = context ? plat::GLPixelBufferUpload::forContext(context) : nullptr;
    if (!upload) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    GLuint texture = 0;
    {
        plat::GLContextLock lock(context);
        lock.gl().GenTextures(1, &texture);
    }

    double ownCpu = 0, wall = 0;
    PlaybackRecord record;
    for (auto _ : state) {
        auto composition = std::make_shared<plat::Composition>();
        const MediaTimeRange whole = MediaTimeRange::make(MediaTime::zero(), MediaTime::make(seconds, 1));
        if (!composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Video)
                 .placeTimeRange(whole, *asset, *video, MediaTime::zero())
            || !composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Audio)
                    .placeTimeRange(whole, *asset, *audio, MediaTime::zero())) {
            state.SkipWithError("the movie could not be placed in a composition");
            return;
        }
        auto item = plat::PlayerItem::playerItemWithComposition(composition);
        auto output = plat::PlayerItemVideoOutput::outputWithPixelBufferAttributes({});
        item->addOutput(output);
        auto player = plat::Player::playerWithPlayerItem(item);

        auto link = plat::DisplayLink::createWithRefreshRate(
            60, [&](plat::HostClock::Ticks, plat::HostClock::Ticks at) {
                const MediaTime due = output->itemTimeForHostTime(at);
                std::lock_guard lock(record.mutex);
                ++record.refreshes;
                if (!due.isNumeric() || !output->hasNewPixelBufferForItemTime(due))
                    return;
                MediaTime shownTime;
                const plat::PixelBufferPtr picture = output->copyPixelBufferForItemTime(due, &shownTime);
                if (!picture)
                    return;
                plat::GLContextLock gl(context);
                plat::ErrorPtr error;
                if (!upload->upload(*picture, texture, &error)) {
                    ++record.failedUploads;
                    return;
                }
                gl.gl().Finish();
                ++record.uploads;
                const std::int64_t number = std::llround(shownTime.seconds() * fps);
                if (number >= 0 && std::size_t(number) < record.shown.size())
                    record.shown[std::size_t(number)] = true;
                if (record.first < 0)
                    record.first = number;
                record.last = std::max(record.last, number);
                // The sound heard at this refresh against the picture shown then
                // (a picture is due for one frame from its time on).
                const double offset = due.seconds() - shownTime.seconds();
                if (player->rate() != 0) {
                    record.worstOffset = std::max(record.worstOffset, std::abs(offset));
                    record.offsetSum += offset;
                    ++record.offsets;
                }
            });
        {
            std::lock_guard lock(record.mutex);
            record.first = record.last = -1;
            record.refreshes = record.uploads = record.failedUploads = record.offsets = 0;
            record.worstOffset = record.offsetSum = 0;
            record.shown.assign(std::size_t(seconds * fps + 1), false);
        }
        std::atomic<int> prerolled {-1};
        player->prerollAtRate(1.0f, [&](bool finished) { prerolled = finished; });
        QElapsedTimer waiting;
        waiting.start();
        while (prerolled.load() < 0 && waiting.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double cpuBefore = benchProcessCpuSeconds();
        QElapsedTimer played;
        played.start();
        link->start();
        player->play();
        spinFor(seconds * 1000 + 500);
        link->stop();
        link.reset();
        player->pause();
        wall = double(played.elapsed()) / 1000.0;
        ownCpu = benchProcessCpuSeconds() - cpuBefore;
        if (player->error())
            std::printf("player error: %s\n", qPrintable(player->error()->localizedDescription()));
    }
    const double peerCpu = playbackRunFFmpeg({"-v", "error", "-i", movie, "-f", "null", "-"});

    std::lock_guard lock(record.mutex);
    int dropped = 0;
    for (std::int64_t n = std::max<std::int64_t>(record.first, 0); n <= record.last; ++n)
        dropped += record.shown[std::size_t(n)] ? 0 : 1;
    const double meanOffset = record.offsets > 0 ? record.offsetSum / record.offsets : 0;
    std::printf("1080p%d, %d s with sound: %d refreshes, %d pictures shown (frames %lld-%lld), %d dropped, "
                "%d failed uploads; sound-to-picture offset mean %.1f ms, worst %.1f ms (one frame: %.1f ms); "
                "CPU %.1f s in %.1f s (%.0f%% of a core); ffmpeg decoding the movie: CPU %.1f s (ratio %.2f)\n",
                fps, seconds, record.refreshes, record.uploads, static_cast<long long>(record.first),
                static_cast<long long>(record.last), dropped, record.failedUploads, meanOffset * 1000,
                record.worstOffset * 1000, 1000.0 / fps, ownCpu, wall, 100.0 * ownCpu / std::max(wall, 1e-9), peerCpu,
                peerCpu > 0 ? ownCpu / peerCpu : 0.0);
    state.counters["dropped"] = dropped;
    state.counters["shown"] = record.uploads;
    state.counters["offset_worst_ms"] = record.worstOffset * 1000;
    state.counters["cpu_s"] = ownCpu;
    state.counters["ffmpeg_decode_cpu_s"] = peerCpu;
    {
        plat::GLContextLock gl(context);
        gl.gl().DeleteTextures(1, &texture);
    }
}

} // namespace

BENCHMARK(BM_PlaybackWithSound)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
