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
// (the movie's picture and sound) in an OSGProjectScene whose view is shown in
// a 1280 x 720 window, played by the scene (its clock, its video player's
// display link and frame cache). Reported beside the bare player: the frames
// the video player hands the scene's item (dropped as above), the offset
// between the scene's clock and the frame handed over, the scene's draws per
// second and the CPU used.
// Apart from playing: the pace of a decoding worker alone (the 1080p60 movie
// read into 'BGRA' as fast as it goes) beside `ffmpeg` decoding it into BGRA,
// to tell a worker that cannot keep up from one that is not given the time.
// With VK_PLAYBACK_TRACE set, the bare player's cases also tell for each
// dropped frame the stage that was late (see explainDrops).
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
#include "Platform/Media/Playback/VideoFeedPrivate.h"

#include "BenchCpuTime.h"
#include "BenchEventLoop.h"
#include "BenchMovieProject.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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

    // Under the mutex: frames between the first and last shown that never
    // were, of those before frame `before` if given.
    int dropped(std::int64_t before = INT64_MAX) const
    {
        int count = 0;
        for (std::int64_t n = std::max<std::int64_t>(first, 0); n <= std::min(last, before - 1); ++n)
            count += shown[std::size_t(n)] ? 0 : 1;
        return count;
    }
    double meanOffset() const { return offsets > 0 ? offsetSum / offsets : 0; }
};

// With VK_PLAYBACK_TRACE set: what happened to each picture and at each
// refresh, to tell for each dropped frame which stage was late. Stamps are
// host ticks; written on the display link's and the decoding worker's
// threads into room reserved before playing, read once both stopped.
struct RefreshStamps
{
    plat::HostClock::Ticks now = 0, at = 0; // the callback's start, the refresh it prepares
    std::int64_t dueNs = INT64_MIN; // the item time due at `at`, as the output tells it
    std::int64_t heardNs = INT64_MIN; // the player's time then (the sound heard)
    std::int64_t shownNs = INT64_MIN; // the new picture taken, if any
    plat::HostClock::Ticks uploaded = 0, finished = 0, ended = 0;
};

struct PlaybackTrace
{
    bool on = false;
    std::vector<RefreshStamps> refreshes; // under PlaybackRecord::mutex
    std::mutex picturesMutex;
    std::vector<plat::playback::DecodedPictureStamps> pictures; // picturesMutex

    void reserve(std::size_t count)
    {
        refreshes.clear();
        refreshes.reserve(count * 2 + 64);
        std::lock_guard lock(picturesMutex);
        pictures.clear();
        pictures.reserve(count * 2 + 64);
    }
};

double ms(std::int64_t ticks) { return double(ticks) / 1e6; }

// For each frame dropped between the first and last shown, the stage that
// was late: the display link (a refresh missed: its thread woke late, or the
// callback before it overran with its upload and glFinish), the clock (its
// time stepped over the frame between two regular refreshes), or the
// decoding worker (the picture was queued only after the refresh that was
// due to show it, or never: skipped behind the clock). Prints a tally, the
// first drops in detail, and the refreshes' lateness.
void explainDrops(const PlaybackRecord &record, const PlaybackTrace &trace, int fps, plat::HostClock::Ticks period)
{
    const auto &refreshes = trace.refreshes;
    std::map<std::int64_t, plat::playback::DecodedPictureStamps> pictures; // by frame number, the latest start's
    for (const auto &picture : trace.pictures) {
        const std::int64_t number = std::llround(double(picture.itemNs) * fps / 1e9);
        auto found = pictures.find(number);
        if (found == pictures.end() || found->second.generation <= picture.generation)
            pictures[number] = picture;
    }
    std::map<std::string, int> tally;
    int detailed = 0;
    auto note = [&](std::int64_t number, const std::string &cause, const QString &detail) {
        ++tally[cause];
        if (detailed++ < 40)
            std::printf("  dropped %lld: %s: %s\n", static_cast<long long>(number), cause.c_str(), qPrintable(detail));
    };
    for (std::int64_t n = std::max<std::int64_t>(record.first, 0); n <= record.last; ++n) {
        if (record.shown[std::size_t(n)])
            continue;
        const std::int64_t from = std::llround(double(n) * 1e9 / fps), to = std::llround(double(n + 1) * 1e9 / fps);
        // The refreshes whose due time fell on this frame.
        std::size_t lastDue = refreshes.size(), before = refreshes.size();
        for (std::size_t k = 0; k < refreshes.size(); ++k) {
            const std::int64_t due = refreshes[k].dueNs;
            if (due == INT64_MIN)
                continue;
            if (due < from)
                before = k;
            else if (due < to)
                lastDue = k;
        }
        const auto picture = pictures.find(n);
        if (lastDue == refreshes.size()) {
            std::size_t after = before + 1;
            while (after < refreshes.size() && refreshes[after].dueNs == INT64_MIN)
                ++after;
            if (before == refreshes.size() || after >= refreshes.size()) {
                note(n, "no refresh around it", QString());
                continue;
            }
            const RefreshStamps &a = refreshes[before], &b = refreshes[after];
            const std::int64_t hostGap = std::int64_t(b.at - a.at);
            if (hostGap > std::int64_t(period + period / 2)) {
                const std::int64_t late = std::int64_t(b.now) - std::int64_t(a.at);
                const std::int64_t took = std::int64_t(a.ended - a.now);
                if (took > std::int64_t(period))
                    note(n, "refresh missed: the callback before it overran",
                         QStringLiteral("took %1 ms (upload %2, glFinish %3)")
                             .arg(ms(took), 0, 'f', 1)
                             .arg(a.uploaded ? ms(std::int64_t(a.uploaded - a.now)) : 0.0, 0, 'f', 1)
                             .arg(a.finished ? ms(std::int64_t(a.finished - a.uploaded)) : 0.0, 0, 'f', 1));
                else
                    note(n, "refresh missed: the link's thread woke late",
                         QStringLiteral("woke %1 ms after its refresh (the callback before took %2 ms)")
                             .arg(ms(late), 0, 'f', 1)
                             .arg(ms(took), 0, 'f', 1));
            } else {
                note(n, "the clock stepped over it",
                     QStringLiteral("due %1 -> %2 ms in %3 ms of refreshes (step %4 ms over)")
                         .arg(ms(a.dueNs), 0, 'f', 2)
                         .arg(ms(b.dueNs), 0, 'f', 2)
                         .arg(ms(hostGap), 0, 'f', 2)
                         .arg(ms(b.dueNs - a.dueNs - hostGap), 0, 'f', 2));
            }
            continue;
        }
        const RefreshStamps &r = refreshes[lastDue];
        if (picture == pictures.end()) {
            note(n, "never queued (skipped by the worker)", QString());
        } else if (picture->second.queued > r.now) {
            const auto &p = picture->second;
            note(n, "queued after its last refresh",
                 QStringLiteral("queued %1 ms late; read %2 ms (worker CPU %3 ms), room waited %4 ms, %5 queued before")
                     .arg(ms(std::int64_t(p.queued - r.now)), 0, 'f', 1)
                     .arg(ms(std::int64_t(p.readEnded - p.readBegan)), 0, 'f', 1)
                     .arg(ms(p.workerCpuNs), 0, 'f', 1)
                     .arg(ms(std::int64_t(p.queued - p.readEnded)), 0, 'f', 1)
                     .arg(p.queuedBefore));
        } else {
            note(n, "queued in time, not taken",
                 QStringLiteral("refresh due %1 ms took %2").arg(ms(r.dueNs), 0, 'f', 2).arg(ms(r.shownNs), 0, 'f', 2));
        }
    }
    std::printf("  causes:");
    for (const auto &[cause, count] : tally)
        std::printf(" %s %d;", cause.c_str(), count);
    // The refreshes: how late the link's thread woke, how long callbacks took.
    int late = 0, overran = 0;
    double worstLate = 0, worstTook = 0, tookSum = 0;
    for (std::size_t k = 1; k < refreshes.size(); ++k) {
        const double wokeLate = ms(std::int64_t(refreshes[k].now) - std::int64_t(refreshes[k - 1].at));
        const double took = ms(std::int64_t(refreshes[k].ended - refreshes[k].now));
        late += wokeLate > ms(std::int64_t(period)) / 2 ? 1 : 0;
        overran += took > ms(std::int64_t(period)) ? 1 : 0;
        worstLate = std::max(worstLate, wokeLate);
        worstTook = std::max(worstTook, took);
        tookSum += took;
    }
    // The time the output handed out against the refreshes: how far each
    // step of the due time strayed from the host time between two refreshes.
    int strayed[3] = {0, 0, 0};
    double worstStray = 0;
    for (std::size_t k = 1; k < refreshes.size(); ++k) {
        if (refreshes[k].dueNs == INT64_MIN || refreshes[k - 1].dueNs == INT64_MIN)
            continue;
        const double stray = std::abs(ms(refreshes[k].dueNs - refreshes[k - 1].dueNs)
                                      - ms(std::int64_t(refreshes[k].at - refreshes[k - 1].at)));
        strayed[0] += stray > 1 ? 1 : 0;
        strayed[1] += stray > 2 ? 1 : 0;
        strayed[2] += stray > 4 ? 1 : 0;
        worstStray = std::max(worstStray, stray);
    }
    std::printf("\n  refreshes %zu: woke over half a period late %d (worst %.1f ms); callbacks over a period %d "
                "(worst %.1f ms, mean %.2f ms); pictures queued %zu; due-time steps off the refreshes' by over "
                "1/2/4 ms: %d/%d/%d (worst %.1f ms)\n",
                refreshes.size(), late, worstLate, overran, worstTook,
                refreshes.size() > 1 ? tookSum / double(refreshes.size() - 1) : 0.0, trace.pictures.size(), strayed[0],
                strayed[1], strayed[2], worstStray);
}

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
    PlaybackTrace trace;
    trace.on = !qEnvironmentVariableIsEmpty("VK_PLAYBACK_TRACE");
    plat::HostClock::Ticks period = 0;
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
        if (trace.on) {
            trace.reserve(std::size_t(seconds) * 60);
            item->videoFeed().setDecodedPictureObserver([&trace](const plat::playback::DecodedPictureStamps &stamps) {
                std::lock_guard lock(trace.picturesMutex);
                trace.pictures.push_back(stamps);
            });
        }
        auto player = plat::Player::playerWithPlayerItem(item);

        auto link = plat::DisplayLink::createWithRefreshRate(
            60, [&](plat::HostClock::Ticks now, plat::HostClock::Ticks at) {
                const MediaTime due = output->itemTimeForHostTime(at);
                // The sound heard at that refresh, by the player's clock.
                const MediaTime heard = player->itemTimeForHostTime(at);
                std::lock_guard lock(record.mutex);
                ++record.refreshes;
                RefreshStamps *stamps = nullptr;
                if (trace.on && trace.refreshes.size() < trace.refreshes.capacity()) {
                    trace.refreshes.push_back(RefreshStamps {now, at});
                    stamps = &trace.refreshes.back();
                    stamps->dueNs = due.isNumeric() ? std::llround(due.seconds() * 1e9) : INT64_MIN;
                    stamps->heardNs = heard.isNumeric() ? std::llround(heard.seconds() * 1e9) : INT64_MIN;
                }
                const auto ended = qScopeGuard([&] {
                    if (stamps)
                        stamps->ended = plat::HostClock::now();
                });
                if (!due.isNumeric() || !output->hasNewPixelBufferForItemTime(due))
                    return;
                MediaTime shownTime;
                const plat::PixelBufferPtr picture = output->copyPixelBufferForItemTime(due, &shownTime);
                if (!picture)
                    return;
                if (stamps)
                    stamps->shownNs = std::llround(shownTime.seconds() * 1e9);
                plat::GLContextLock gl(context);
                plat::ErrorPtr error;
                if (!upload->upload(*picture, texture, &error)) {
                    ++record.failedUploads;
                    return;
                }
                if (stamps)
                    stamps->uploaded = plat::HostClock::now();
                gl.gl().Finish();
                if (stamps)
                    stamps->finished = plat::HostClock::now();
                ++record.uploads;
                const std::int64_t number = std::llround(shownTime.seconds() * fps);
                if (number >= 0 && std::size_t(number) < record.shown.size())
                    record.shown[std::size_t(number)] = true;
                if (record.first < 0)
                    record.first = number;
                record.last = std::max(record.last, number);
                // The sound heard at this refresh against the picture shown then
                // (a picture is due for one frame from its time on).
                const double offset = heard.seconds() - shownTime.seconds();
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
        period = link->refreshPeriod();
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
        item->videoFeed().setDecodedPictureObserver({});
        wall = double(played.elapsed()) / 1000.0;
        ownCpu = benchProcessCpuSeconds() - cpuBefore;
        if (player->error())
            std::printf("player error: %s\n", qPrintable(player->error()->localizedDescription()));
    }
    const double peerCpu = benchRunFFmpeg({"-v", "error", "-i", movie, "-f", "null", "-"});

    std::lock_guard lock(record.mutex);
    const int dropped = record.dropped();
    // Drops in the first second of play tell a slow start from later stalls.
    const int droppedFirstSecond = record.dropped(fps);
    const double meanOffset = record.meanOffset();
    std::printf("1080p%d as '%s', %d s with sound: %d refreshes, %d pictures shown (frames %lld-%lld), %d dropped "
                "(%d in the first second), %d failed uploads; sound-to-picture offset mean %.1f ms, worst %.1f ms (one "
                "frame: %.1f ms); "
                "CPU %.1f s in %.1f s (%.0f%% of a core); ffmpeg decoding the movie: CPU %.1f s (ratio %.2f)\n",
                fps, qPrintable(plat::PixelBuffer::pixelFormatName(pixelFormat)), seconds, record.refreshes,
                record.uploads, static_cast<long long>(record.first), static_cast<long long>(record.last), dropped,
                droppedFirstSecond, record.failedUploads, meanOffset * 1000, record.worstOffset * 1000, 1000.0 / fps,
                ownCpu, wall, 100.0 * ownCpu / std::max(wall, 1e-9), peerCpu, peerCpu > 0 ? ownCpu / peerCpu : 0.0);
    if (trace.on) {
        std::lock_guard pictures(trace.picturesMutex);
        explainDrops(record, trace, fps, period);
    }
    state.counters["dropped"] = dropped;
    state.counters["dropped_first_s"] = droppedFirstSecond;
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

// The scene's view while it plays: as an editor window shows it.
const QSize kSceneViewSize(1280, 720);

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
    // The scene's view in a shown window of an editor's size, so that every
    // picture handed over is also drawn.
    OSGHostView *host = scene->osgViewController()->hostView();
    QWidget window;
    window.resize(kSceneViewSize);
    host->setParent(&window);
    host->setGeometry(QRect(QPoint(), kSceneViewSize));
    window.show();
    if (!benchRunEventLoopUntil([&] { return host->frameCount() > 0; }, 20000)) {
        scene->cleanUp();
        state.SkipWithError("the scene's view was never drawn");
        return;
    }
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
