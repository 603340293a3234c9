// Playback of a generated H.264 + AAC movie (1920 x 1080 at 30 and at 60
// frames per second, VK_PLAYBACK_SECONDS long, 60 by default) with its sound
// through the player: a display link at 60 Hz takes the picture due at each
// refresh from the pull output and uploads it into an OpenGL texture. The
// second argument is the output's pixel format: 0, '2vuy' (half-width texels
// converted to RGB on the GPU at the refresh); 1, 'BGRA' (converted to RGB on
// the item's decoding worker, uploaded as it is). Both run in one process,
// one after the other, so they compare under the same load.
// Reported: frames shown and dropped (frames of the movie never shown between
// the first and the last one shown), the offset between the picture shown
// and the sound heard at the same refresh (the player's time is the sound
// heard), and the CPU used; beside it, the CPU seconds of the `ffmpeg`
// command decoding the same movie (sound and pictures, nothing written) in
// the same run. Goal: none dropped, the offset within one frame.
// The same movie also plays through the project scene: a one-segment project
// (the movie's picture and sound) in an OSGProjectScene whose view is shown,
// played by the scene (its clock, its video player's display link and frame
// cache). Reported beside the bare player: the frames the video player hands
// the scene's item (dropped as above), the offset between the scene's clock
// and the frame handed over, the scene's draws per second and the CPU used.
// Apart from playing: the pace of a decoding worker alone (the 1080p60 movie
// read into 'BGRA' as fast as it goes) beside `ffmpeg` decoding it into BGRA,
// to tell a worker that cannot keep up from one that is not given the time.
// Run on an X server with a sound server (scripts/with-test-services).
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBufferUpload.h"
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/DisplayLink.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"

#include "BenchCpuTime.h"
#include "BenchEventLoop.h"
#include "BenchMovieProject.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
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

    // Under the mutex: frames between the first and last shown that never were.
    int dropped() const
    {
        int count = 0;
        for (std::int64_t n = std::max<std::int64_t>(first, 0); n <= last; ++n)
            count += shown[std::size_t(n)] ? 0 : 1;
        return count;
    }
    double meanOffset() const { return offsets > 0 ? offsetSum / offsets : 0; }
};

void BM_PlaybackWithSound(benchmark::State &state)
{
    const int fps = int(state.range(0));
    const std::uint32_t pixelFormat = state.range(1) == 1 ? plat::kPixelFormat32BGRA : plat::kPixelFormat422YpCbCr8;
    const int seconds = playbackSeconds();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("movie-%1.mov").arg(fps));
    if (!benchMakeSourceMovie(movie, QSize(1920, 1080), fps, seconds)) {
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
    // A view builds its conversion shader at its first draw, before playing:
    // so does this one, so that the measure is of playback alone.
    const plat::PixelBufferPtr blank = plat::PixelBuffer::create(1920, 1080, pixelFormat);
    if (!blank || !upload->upload(*blank, texture)) {
        state.SkipWithError("the first upload failed");
        return;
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
        auto output = plat::PlayerItemVideoOutput::outputWithPixelBufferAttributes(
            {{plat::PlayerItemVideoOutput::kPixelFormatTypeKey, quint32(pixelFormat)}});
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
        benchRunEventLoopUntil([&] { return prerolled.load() >= 0; }, 20000);
        const double cpuBefore = benchProcessCpuSeconds();
        QElapsedTimer played;
        played.start();
        link->start();
        player->play();
        benchRunEventLoopFor(seconds * 1000 + 500);
        link->stop();
        link.reset();
        player->pause();
        wall = double(played.elapsed()) / 1000.0;
        ownCpu = benchProcessCpuSeconds() - cpuBefore;
        if (player->error())
            std::printf("player error: %s\n", qPrintable(player->error()->localizedDescription()));
    }
    const double peerCpu = benchRunFFmpeg({"-v", "error", "-i", movie, "-f", "null", "-"});

    std::lock_guard lock(record.mutex);
    const int dropped = record.dropped();
    const double meanOffset = record.meanOffset();
    std::printf("1080p%d as '%s', %d s with sound: %d refreshes, %d pictures shown (frames %lld-%lld), %d dropped, "
                "%d failed uploads; sound-to-picture offset mean %.1f ms, worst %.1f ms (one frame: %.1f ms); "
                "CPU %.1f s in %.1f s (%.0f%% of a core); ffmpeg decoding the movie: CPU %.1f s (ratio %.2f)\n",
                fps, qPrintable(plat::PixelBuffer::pixelFormatName(pixelFormat)), seconds, record.refreshes,
                record.uploads, static_cast<long long>(record.first), static_cast<long long>(record.last), dropped,
                record.failedUploads, meanOffset * 1000, record.worstOffset * 1000, 1000.0 / fps, ownCpu, wall,
                100.0 * ownCpu / std::max(wall, 1e-9), peerCpu, peerCpu > 0 ? ownCpu / peerCpu : 0.0);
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

// Records each frame the scene's video player hands its targets.
class PlaybackFrameWatcher : public AVFPlayerNotifications
{
public:
    PlaybackFrameWatcher(PlaybackRecord &record, int fps, std::weak_ptr<OSGProjectScene> scene)
        : m_record(record)
        , m_fps(fps)
        , m_scene(std::move(scene))
    {}
    bool playerSeekCompletedFrameAvailable(const MediaTime &sourceTime, const plat::SampleBufferPtr &) override
    {
        const auto scene = m_scene.lock();
        const plat::PlayerPtr clock = scene ? scene->avplayer() : nullptr;
        const bool playing = clock && clock->rate() != 0;
        const double heard = clock ? clock->currentTime().seconds() : std::nan("");
        std::lock_guard lock(m_record.mutex);
        ++m_record.uploads;
        const std::int64_t number = std::llround(sourceTime.seconds() * m_fps);
        if (number >= 0 && std::size_t(number) < m_record.shown.size())
            m_record.shown[std::size_t(number)] = true;
        if (m_record.first < 0)
            m_record.first = number;
        m_record.last = std::max(m_record.last, number);
        if (playing && std::isfinite(heard)) {
            // The frame is handed over for the coming refresh, while the
            // clock says what is heard now.
            const double offset = heard - sourceTime.seconds();
            m_record.worstOffset = std::max(m_record.worstOffset, std::abs(offset));
            m_record.offsetSum += offset;
            ++m_record.offsets;
        }
        return false;
    }

private:
    PlaybackRecord &m_record;
    const int m_fps;
    const std::weak_ptr<OSGProjectScene> m_scene;
};

void BM_PlaybackThroughScene(benchmark::State &state)
{
    const int fps = int(state.range(0));
    const int seconds = playbackSeconds();
    const QSize size(1920, 1080);
    QTemporaryDir folder;
    OSGHostView::registerSceneViewInterface();
    // A movie's segment as recordings make them: picture and sound.
    const auto made = benchMovieProject<AudioVisualSegment>(folder.filePath(QStringLiteral("project")),
                                                            QStringLiteral("movie-%1.mov").arg(fps),
                                                            QStringLiteral("playback-benchmark"), size, fps, seconds);
    if (made.error) {
        state.SkipWithError(made.error);
        return;
    }
    const auto &project = made.project;
    const auto &segment = made.segment;
    const QString &movie = made.moviePath;
    plat::ErrorPtr error;
    auto scene = OSGProjectScene::initWithProject(project, nullptr, &error);
    if (!scene || !scene->osgViewController() || !scene->osgViewController()->hostView()) {
        state.SkipWithError("no project scene (is an X server running?)");
        return;
    }
    scene->makeOSGViewVisibleInstantly();
    std::shared_ptr<OSGAVPlayerMediaItem> item;
    const bool ready = benchRunEventLoopUntil(
        [&] {
            item = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(scene->findOSGMediaItemForSegment(segment));
            return item && item->player() && scene->avplayer() && scene->avplayer()->currentItem();
        },
        20000);
    if (!ready) {
        scene->cleanUp();
        state.SkipWithError("the scene did not make the movie's player and clock");
        return;
    }
    OSGHostView *host = scene->osgViewController()->hostView();
    PlaybackRecord record;
    record.shown.assign(std::size_t(seconds * fps + 1), false);
    auto watcher = std::make_shared<PlaybackFrameWatcher>(record, fps, scene);
    const AVFPlayerPtr player = item->player();
    double ownCpu = 0, wall = 0;
    int draws = 0;
    for (auto _ : state) {
        player->addNotificationTarget(watcher);
        scene->play();
        // The scene prerolls its players and clock first; the measure
        // starts when it plays.
        if (!benchRunEventLoopUntil([&] { return project->uiState()->isPlaying(); }, 20000)) {
            player->removeNotificationTarget(watcher);
            scene->cleanUp();
            state.SkipWithError("the scene did not start playing");
            return;
        }
        const int drawsBefore = host->frameCount();
        const double cpuBefore = benchProcessCpuSeconds();
        QElapsedTimer played;
        played.start();
        benchRunEventLoopUntil([&] { return !project->uiState()->isPlaying(); }, seconds * 1000 + 5000);
        wall = double(played.elapsed()) / 1000.0;
        ownCpu = benchProcessCpuSeconds() - cpuBefore;
        draws = host->frameCount() - drawsBefore;
        scene->stop();
        benchRunEventLoopUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 5000);
        player->removeNotificationTarget(watcher);
    }
    scene->cleanUp();
    const double peerCpu = benchRunFFmpeg({"-v", "error", "-i", movie, "-f", "null", "-"});

    std::lock_guard lock(record.mutex);
    const int dropped = record.dropped();
    const double meanOffset = record.meanOffset();
    std::printf("scene, 1080p%d, %d s with sound: %d frames handed to the scene (frames %lld-%lld), %d dropped; "
                "clock-to-picture offset mean %.1f ms, worst %.1f ms (one frame: %.1f ms); %d scene draws "
                "(%.1f a second); CPU %.1f s in %.1f s (%.0f%% of a core); ffmpeg decoding the movie: CPU %.1f s "
                "(ratio %.2f)\n",
                fps, seconds, record.uploads, static_cast<long long>(record.first), static_cast<long long>(record.last),
                dropped, meanOffset * 1000, record.worstOffset * 1000, 1000.0 / fps, draws,
                draws / std::max(wall, 1e-9), ownCpu, wall, 100.0 * ownCpu / std::max(wall, 1e-9), peerCpu,
                peerCpu > 0 ? ownCpu / peerCpu : 0.0);
    state.counters["dropped"] = dropped;
    state.counters["shown"] = record.uploads;
    state.counters["offset_worst_ms"] = record.worstOffset * 1000;
    state.counters["scene_draws_per_s"] = draws / std::max(wall, 1e-9);
    state.counters["cpu_s"] = ownCpu;
    state.counters["ffmpeg_decode_cpu_s"] = peerCpu;
}

// The pace of a player's decoding worker alone: the 1080p60 movie read
// through an AssetReader into 'BGRA' pictures as the worker reads them
// (decoded on frame threads, converted on the reading thread), as fast as it
// goes; beside it, `ffmpeg` decoding the movie and converting it to BGRA
// (nothing written), in the same run. Frames per second of wall time and CPU
// seconds of both.
void BM_DecodingWorkerPace(benchmark::State &state)
{
    const int seconds = playbackSeconds();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("movie-60.mov"));
    if (!benchMakeSourceMovie(movie, QSize(1920, 1080), 60, seconds)) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const auto asset = plat::MediaAsset::assetWithPath(movie);
    plat::MediaAssetTrackPtr video;
    for (const auto &track : asset ? asset->tracks() : std::vector<plat::MediaAssetTrackPtr> {})
        if (track->isVideo() && !video)
            video = track;
    if (!video) {
        state.SkipWithError("the movie has no picture track");
        return;
    }
    int frames = 0;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        plat::ErrorPtr error;
        auto reader = plat::AssetReader::videoReader(movie, video->trackID(), &error);
        if (!reader || !reader->setVideoPixelFormat(plat::kPixelFormat32BGRA, &error)) {
            state.SkipWithError("the movie cannot be read");
            return;
        }
        const double cpuBefore = benchProcessCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        if (!reader->startReading(&error)) {
            state.SkipWithError("the movie cannot be read");
            return;
        }
        frames = 0;
        while (reader->copyNextSampleBuffer())
            ++frames;
        wall = double(timer.nsecsElapsed()) * 1e-9;
        cpu = benchProcessCpuSeconds() - cpuBefore;
        if (reader->status() != plat::AssetReader::Status::Completed) {
            state.SkipWithError("reading failed");
            return;
        }
    }
    QElapsedTimer peerTimer;
    peerTimer.start();
    const double peerCpu = benchRunFFmpeg({"-v", "error", "-i", movie, "-an", "-pix_fmt", "bgra", "-f", "null", "-"});
    const double peerWall = double(peerTimer.nsecsElapsed()) * 1e-9;
    const double fps = frames / std::max(wall, 1e-9);
    const double peerFps = frames / std::max(peerWall, 1e-9);
    std::printf("1080p60 read into 'BGRA': %d frames, %.1f fps, CPU %.1f s in %.1f s; "
                "ffmpeg decoding to BGRA: %.1f fps, CPU %.1f s in %.1f s (ratio %.2f)\n",
                frames, fps, cpu, wall, peerFps, peerCpu, peerWall, fps / std::max(peerFps, 1e-9));
    state.counters["fps"] = fps;
    state.counters["cpu_s"] = cpu;
    state.counters["ffmpeg_fps"] = peerFps;
    state.counters["ffmpeg_cpu_s"] = peerCpu;
    state.counters["ratio_fps"] = fps / std::max(peerFps, 1e-9);
}

} // namespace

BENCHMARK(BM_PlaybackWithSound)
    ->Args({30, 0})
    ->Args({30, 1})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_PlaybackThroughScene)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DecodingWorkerPace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
