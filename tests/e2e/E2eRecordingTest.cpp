// End-to-end recordings on the test services: the capture object records
// the signal client's window (a moving pattern with a white flash every
// second), a private microphone fed a 440 Hz tone with a click at every
// flash, and the application sound (a 1 kHz tone to the default output,
// switched to the capture device) into movies that are then read back.
#include "tests/e2e/E2eMovieCheck.h"
#include "tests/e2e/E2eRig.h"

#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"

#include "Platform/Capture/CaptureConnection.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace e2e;

namespace {

constexpr double kFrameInterval = 1.0 / kFrameRate;
constexpr double kFlashClickTolerance = 0.040;
// The signal client draws this many frames a second.
constexpr long kClientFramesPerSecond = 60;

std::string text(const QString &s) { return s.toStdString(); }

#define VK_REQUIRE_E2E_SERVICES()                                                                                      \
    do {                                                                                                               \
        VK_REQUIRE_DISPLAY();                                                                                          \
        VK_REQUIRE_PULSE();                                                                                            \
    } while (0)

// Every flash has a click within the tolerance, and there are about as many
// flashes as whole seconds in [from, to). Where a grab just before a flash
// is missing (reported dropped), the movie only says that the flash came on
// somewhere in the longer gap: the tolerance grows by the part of the gap
// beyond one frame interval, no more. The click sounds at the flash's whole
// second; the flash reaches the screen when the client and the X server get
// to it, which a busy machine delays (the client says by how much, by the
// number of the flash's first frame): the click is expected that much
// before the flash, within the tolerance.
void expectFlashesMatchClicks(const TrackReport &screen, const TrackReport &microphone, double from, double to,
                              const std::vector<ShownFlash> &shown)
{
    const std::vector<Flash> flashes = flashTimes(screen, kFrameInterval);
    const std::vector<double> clicks = clickTimes(microphone);
    std::vector<Flash> inside;
    for (const Flash &f : flashes)
        if (f.time >= from && f.time < to)
            inside.push_back(f);
    EXPECT_GE(double(inside.size()), std::floor(to - from) - 1.0) << "flashes seen: " << flashes.size();
    for (const Flash &flash : inside) {
        // The client's flash whose frames the movie's first bright frame is
        // one of (a flash lasts a few frames; flashes are a second apart).
        const ShownFlash *client = nullptr;
        for (const ShownFlash &s : shown)
            if (flash.frameNumber >= s.firstFrame && flash.frameNumber - s.firstFrame < kClientFramesPerSecond / 2)
                client = &s;
        const double lateFrom = client ? client->lateFrom : 0.0;
        const double lateTo = client ? client->lateTo : 0.0;
        // The signed distance of the nearest click from where it belongs.
        double nearest = 1e9;
        for (double click : clicks) {
            const double early = click - (flash.time - lateFrom);
            const double late = click - (flash.time - lateTo);
            const double distance = early > 0 ? early : late < 0 ? late : 0.0;
            if (std::abs(distance) < std::abs(nearest))
                nearest = distance;
        }
        EXPECT_LE(std::abs(nearest), kFlashClickTolerance + std::max(0.0, flash.halfWidth - kFrameInterval / 2))
            << "the flash at " << flash.time << " s (within " << flash.halfWidth * 1000 << " ms, frame "
            << flash.frameNumber << ", shown " << lateFrom * 1000 << " to " << lateTo * 1000 << " ms late by the client"
            << (client ? "" : ", not reported") << ") has its click " << nearest * 1000 << " ms away";
    }
}

// The first picture or sound plays at 0 (an AAC track's first packet sits
// before 0 by the encoder's priming, which the edit list cuts off), and the
// packets' times only go up.
void expectStrictlyIncreasingFromZero(const TrackReport &track, double startTolerance)
{
    ASSERT_FALSE(track.packetTimes.empty()) << text(track.name);
    const double start = track.isVideo ? track.packetTimes.front() : track.firstSampleTime;
    EXPECT_NEAR(start, 0.0, startTolerance) << text(track.name) << " starts the movie";
    EXPECT_GE(start, -1e-3) << text(track.name);
    for (std::size_t i = 1; i < track.packetTimes.size(); ++i) {
        if (track.packetTimes[i] <= track.packetTimes[i - 1]) {
            ADD_FAILURE() << text(track.name) << ": packet " << i << " at " << track.packetTimes[i]
                          << " s does not follow " << track.packetTimes[i - 1] << " s";
            break;
        }
    }
}

// Neither sound source's times jumped: no gap of silence was left in a
// sound track and no sound was dropped to step back (a steady source, the
// microphone and the capture device's monitor alike, keeps one timeline).
void expectSoundKeptItsTimes(const QLXAVCaptureImpl &capture)
{
    int audioConnections = 0;
    for (const QLXAVSessionPtr &session : capture.sessions()) {
        const plat::CaptureSessionPtr platformSession = session ? session->session() : nullptr;
        if (!platformSession)
            continue;
        for (const plat::CaptureConnectionPtr &connection : platformSession->connections()) {
            if (connection->mediaType() != plat::CaptureMediaType::Audio)
                continue;
            ++audioConnections;
            EXPECT_EQ(connection->losses(plat::CaptureLossCause::MicrophoneGap).buffers, 0u)
                << text(connection->lossSummary());
            EXPECT_EQ(connection->losses(plat::CaptureLossCause::MicrophoneStepBack).buffers, 0u)
                << text(connection->lossSummary());
        }
    }
    EXPECT_GE(audioConnections, 2) << "the microphone and the application sound";
}

// What every full recording must hold: three named tracks, the codecs, the
// size, the frame count, the times, the tones and the flashes with their clicks.
void expectFullRecording(const MovieReport &movie, const QString &videoCodec, const QString &audioCodec, double seconds,
                         int droppedFrames, const std::vector<ShownFlash> &shown)
{
    ASSERT_TRUE(movie.opened) << text(movie.error);
    ASSERT_EQ(movie.tracks.size(), 3u);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    const TrackReport *microphone = movie.track(QStringLiteral("microphoneAudio"));
    const TrackReport *application = movie.track(QStringLiteral("applicationAudio"));
    ASSERT_TRUE(screen && microphone && application)
        << "the tracks are named screen, microphoneAudio, applicationAudio";

    EXPECT_EQ(screen->codec, videoCodec);
    EXPECT_EQ(screen->width, kWindowWidth);
    EXPECT_EQ(screen->height, kWindowHeight);
    EXPECT_NEAR(screen->durationSeconds, seconds, 1.0);
    // Every frame of the duration is in the movie, or was reported dropped
    // (a loaded machine misses a few grabs; none goes missing unsaid).
    EXPECT_NEAR(double(screen->packetTimes.size() + std::size_t(droppedFrames)), screen->durationSeconds * kFrameRate,
                2.0)
        << "frames for " << screen->durationSeconds << " s at " << kFrameRate << " per second, " << droppedFrames
        << " reported dropped";
    EXPECT_LE(droppedFrames, int(0.05 * seconds * kFrameRate)) << "a few dropped frames at most";
    EXPECT_EQ(screen->frameTimes.size(), screen->packetTimes.size()) << "every frame decodes";
    expectStrictlyIncreasingFromZero(*screen, 1e-3);

    for (const TrackReport *audio : {microphone, application}) {
        EXPECT_EQ(audio->codec, audioCodec) << text(audio->name);
        EXPECT_EQ(audio->decodeErrors, 0) << text(audio->name);
        EXPECT_NEAR(double(audio->samples.size()) / audio->sampleRate, seconds, 1.0) << text(audio->name);
        expectStrictlyIncreasingFromZero(*audio, 0.1);
    }
    EXPECT_NEAR(dominantFrequency(*microphone, 0.5, seconds - 0.5), 440.0, 5.0);
    EXPECT_NEAR(dominantFrequency(*application, 0.5, seconds - 0.5), 1000.0, 10.0);
    expectFlashesMatchClicks(*screen, *microphone, 0.5, screen->durationSeconds - 0.5, shown);
}

struct RecordingCase
{
    const char *name;
    const char *fileName;
    QString containerType;
    QString videoCodec;
    const char *audioPreset;
    const char *expectedVideoCodec;
    const char *expectedAudioCodec;
    bool probeWithFfprobe;
};

std::vector<RecordingCase> recordingCases()
{
    std::vector<RecordingCase> cases {
        {"MovH264Aac", "recording.mov", plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264, "kAudioCodecHigh", "h264",
         "aac", true},
        {"Mp4H264Aac", "recording.mp4", plat::kFileTypeMPEG4, plat::kVideoCodecH264, "kAudioCodecHigh", "h264", "aac",
         false},
    };
    // The capture object's own codecs, offered everywhere, in one QuickTime
    // movie: motion JPEG and linear PCM. (HEVC, where an encoder exists, is
    // the movie writer's own tests' business: too slow for a real-time
    // recording on the two cores of a test machine.)
    cases.push_back({"MovJpegPcm", "recording-jpeg.mov", plat::kFileTypeQuickTimeMovie, plat::kVideoCodecJPEG,
                     "kAudioCodecPCM", "mjpeg", "pcm_f32le", false});
    return cases;
}

void PrintTo(const RecordingCase &c, std::ostream *os) { *os << c.name; }

class E2eRecordingMovies : public ::testing::TestWithParam<RecordingCase>
{};

} // namespace

TEST_P(E2eRecordingMovies, TenSecondsOfScreenMicrophoneAndApplicationSound)
{
    VK_REQUIRE_E2E_SERVICES();
    const RecordingCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(c.fileName));
    int dropped = 0;
    std::vector<ShownFlash> shown;
    {
        E2eWorld world;
        ASSERT_TRUE(world.ok()) << text(world.error());
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), true);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        ASSERT_TRUE(recorder.start({path, c.containerType, c.videoCodec, QString::fromLatin1(c.audioPreset)}))
            << text(recorder.error());
        vktest::spinEventLoop(10000);
        // Before the stop, which takes the application sound's input away.
        expectSoundKeptItsTimes(*recorder.capture());
        ASSERT_TRUE(recorder.stop()) << text(recorder.error());
        EXPECT_TRUE(recorder.writingErrors().isEmpty()) << text(recorder.writingErrors().join("; "));
        dropped = recorder.droppedFrames();
        shown = world.shownFlashes();
    }
    const MovieReport movie = readMovie(path);
    expectFullRecording(movie, QString::fromLatin1(c.expectedVideoCodec), QString::fromLatin1(c.expectedAudioCodec),
                        10.0, dropped, shown);

    if (c.probeWithFfprobe) {
        QString error;
        const QStringList streams = ffprobeStreams(path, &error);
        ASSERT_EQ(streams.size(), 3) << text(error);
        for (const TrackReport &track : movie.tracks) {
            const QString expected = QStringLiteral("%1 %2 %3 %4 %5")
                                         .arg(track.name, track.codec)
                                         .arg(track.width)
                                         .arg(track.height)
                                         .arg(track.packetTimes.size());
            EXPECT_TRUE(streams.contains(expected)) << text(expected) << " in " << text(streams.join(" | "));
        }
    }
}

// Ten seconds of the whole screen at 60 frames a second keep every frame,
// the first ones included (the writer is set up while the grab goes on);
// frames the writer could not take would be reported as dropped.
// Every frame of a 10 s recording of the whole screen at 60 per second is
// either in the movie or reported dropped.
TEST(E2eRecordingFullScreen, TenSecondsAt1080p60ReportEveryLostFrame)
{
    VK_REQUIRE_E2E_SERVICES();
    constexpr int kRate = 60;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fullscreen-accounted.mov"));
    int dropped = 0;
    // The recording lasts from the start command to the stop command: a
    // start that is slow to return (the 1080p writer being set up on a busy
    // machine) makes it longer than the 10 s waited in between.
    double recordingSeconds = 0;
    {
        E2eWorld world(true, QSize(1920, 1080));
        ASSERT_TRUE(world.ok()) << text(world.error());
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), true, kRate);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        QElapsedTimer recording;
        recording.start();
        ASSERT_TRUE(recorder.start({path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
            << text(recorder.error());
        vktest::spinEventLoop(10000);
        ASSERT_TRUE(recorder.stop()) << text(recorder.error());
        recordingSeconds = double(recording.elapsed()) / 1000.0;
        EXPECT_TRUE(recorder.writingErrors().isEmpty()) << text(recorder.writingErrors().join("; "));
        dropped = recorder.droppedFrames();
        EXPECT_EQ(quint64(dropped), recorder.capture()->reportedDroppedFrames());
    }
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1920);
    EXPECT_EQ(screen->height, 1080);
    ASSERT_FALSE(screen->packetTimes.empty());
    EXPECT_GE(screen->durationSeconds, 9.0) << "the movie holds at least the 10 s waited";
    EXPECT_LE(screen->durationSeconds, recordingSeconds + 0.5)
        << "never more than the time between start and stop; packets from " << screen->packetTimes.front() << " s to "
        << screen->packetTimes.back() << " s";
    // Every frame missing between the movie's first and last picture was
    // reported dropped. The frames missing are the frame intervals of that
    // span less the pictures in it: pictures carry their grab's time, so on
    // a loaded machine one comes late and the next early, and gaps counted
    // one by one (a gap of half an interval cannot count -1) would count
    // more missing than there are. A loaded machine also drops frames just
    // after the writer starts and just before the stop, outside the movie's
    // span: those are reported too, and only they may exceed the frames
    // missing inside it (a few at each end).
    const long long intervals = std::llround((screen->packetTimes.back() - screen->packetTimes.front()) * kRate);
    const auto missingInside = std::size_t(std::max(0LL, intervals + 1 - (long long)(screen->packetTimes.size())));
    EXPECT_NEAR(double(screen->packetTimes.size() + missingInside), screen->durationSeconds * kRate, 2.0)
        << "the movie's own pictures and gaps";
    EXPECT_LE(double(missingInside), double(dropped) + 2.0) // the span rounds to whole intervals
        << missingInside << " frames missing inside the movie, " << dropped << " reported dropped";
    EXPECT_LE(double(dropped), double(missingInside) + 2.0 + 0.1 * kRate)
        << missingInside << " frames missing inside the movie, " << dropped << " reported dropped";
    std::printf("1080p60: %zu pictures, %zu missing inside the movie, %d reported dropped, %.3f s\n",
                screen->packetTimes.size(), missingInside, dropped, screen->durationSeconds);
}

// A second and a half at 60 frames a second through the capture object, with the
// encoder the product uses: the start keeps every frame the grab took,
// each at its own time. The writer's input is slowest as it starts (the
// encoder's threads fill their first pictures); a picture it cannot take
// at once then waits for it instead of being dropped. Frames the grab
// missed because the machine ran it late, or that arrived while the one
// before was still being handled, are the machine's speed: they may be
// missing, but only as many as were reported by those causes. The window
// is small enough for the encoder to keep up on average on a busy machine
// (at 640 x 360, six copies at once on six busy cores could not).
TEST(E2eRecordingFullScreen, SixtyFramesASecondKeepTheFirstFramesEachAtItsTime)
{
    VK_REQUIRE_E2E_SERVICES();
    constexpr int kRate = 60;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sixty.mov"));
    int dropped = 0;
    std::map<QString, quint64> screenLosses; // cause: frames
    {
        E2eWorld world(false, QSize(320, 180));
        ASSERT_TRUE(world.ok()) << text(world.error());
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), false, kRate);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        ASSERT_TRUE(recorder.start({path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
            << text(recorder.error());
        const auto writer = std::dynamic_pointer_cast<QLXAVAssetWriterRecorder>(recorder.capture()->recorder());
        ASSERT_TRUE(writer);
        // Within the time the writer's input is waited for once it writes.
        vktest::spinEventLoop(int(QLXAVCaptureImpl::kHeldPicturesCatchUpSeconds * 1000 * 3 / 4));
        ASSERT_TRUE(recorder.stop()) << text(recorder.error());
        EXPECT_TRUE(recorder.writingErrors().isEmpty()) << text(recorder.writingErrors().join("; "));
        auto losses = recorder.capture()->lostBufferCounts();
        losses.merge(writer->lostBufferCounts());
        for (const auto &[key, count] : losses)
            if (key.second == kTrackNameScreenInput)
                screenLosses[key.first] += count;
        dropped = recorder.droppedFrames();
        EXPECT_EQ(quint64(dropped), recorder.capture()->reportedDroppedFrames());
    }
    // Causes that are the machine's speed, not the recording's.
    const quint64 grabLate = screenLosses[QStringLiteral("missed by the grab")];
    const quint64 deliveryLate = screenLosses[QStringLiteral("delivery queue busy")];
    quint64 counted = 0;
    std::string causes;
    for (const auto &[cause, count] : screenLosses) {
        counted += count;
        if (count > 0)
            causes += text(cause) + ": " + std::to_string(count) + "; ";
    }
    EXPECT_EQ(counted, quint64(dropped)) << "every frame reported dropped is counted by its cause: " << causes;
    EXPECT_EQ(counted, grabLate + deliveryLate) << "no frame of the start lost to the writer: " << causes;

    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 320);
    EXPECT_EQ(screen->height, 180);
    EXPECT_EQ(screen->frameTimes.size(), screen->packetTimes.size()) << "every frame decodes";
    expectStrictlyIncreasingFromZero(*screen, 1e-3);
    ASSERT_GE(screen->packetTimes.size(), std::size_t(kRate / 2)) << "at least half a second's frames";
    // The grab is paced on a grid of 1/60 s; each frame carries the time it
    // was grabbed, a little after its turn on a busy machine. Most turns
    // are on time: the middle spacing is the frame interval.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < screen->packetTimes.size(); ++i)
        gaps.push_back(screen->packetTimes[i] - screen->packetTimes[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 1.0 / kRate, 0.002) << "the middle spacing of the frames";
    // Every turn of the grid within the movie's span has its picture, or its
    // picture was reported dropped by the machine's causes. A frame's turn
    // is its time on the grid, less how late the typical grab was. One
    // turn's margin: the writer starts the picture track at 0 with the
    // first picture, grabbed up to an interval after the recording's zero,
    // so the gap after it may seem a turn too long (as may the last
    // picture's, grabbed more than half an interval late).
    const double first = screen->packetTimes.front();
    std::vector<double> offsets;
    for (double t : screen->packetTimes)
        offsets.push_back((t - first) * kRate - std::round((t - first) * kRate));
    std::nth_element(offsets.begin(), offsets.begin() + long(offsets.size() / 2), offsets.end());
    const double typical = offsets[offsets.size() / 2];
    const long long turns = std::llround((screen->packetTimes.back() - first) * kRate - typical) + 1;
    const long long missing = std::max(0LL, turns - (long long)(screen->packetTimes.size()));
    const double span = screen->packetTimes.back() - first;
    EXPECT_LE(missing, (long long)(grabLate + deliveryLate) + 1)
        << missing << " frames missing in " << span << " s; reported: " << causes;
    // The first second has its 60 frames but for those.
    std::size_t early = 0;
    for (double t : screen->packetTimes)
        early += t < 1.0 - 0.5 / kRate ? 1 : 0;
    EXPECT_GE(double(early) + double(grabLate + deliveryLate), double(kRate) - 1.0)
        << early << " frames in the first second; reported: " << causes;
    std::printf("60 fps: %zu pictures in %.3f s, %lld missing, %d reported dropped (%s)\n", screen->packetTimes.size(),
                span, missing, dropped, causes.c_str());
}

// Not kept yet: the first second at 1080p60 still loses frames while the
// writer starts (the grab runs out of free pictures), and the encoder falls
// behind now and then. Enabled once every frame is kept.
//
// On a shared eight-core test machine at a load average of 18 to 27, three
// runs lost 366, 420 and 264 of about 620 frames (128, 210 and 194 of them
// refused by the writer's full picture queue, the rest missed by the grab),
// with the first 0.7 s holding 1, 3 and 7 frames. The same screen grabbed
// by ffmpeg's x11grab into libx264 at the same load kept 238 of 600 frames
// with the veryfast preset, 467 with superfast and 598 with ultrafast: the
// machine, not the start alone, decides whether 1080p60 keeps every frame.
// At a load of 21 to 27 on six shared cores the writer's set-up took 0.3 to
// 1.6 s (90 to 117 frames over the held-picture bound) and its input
// refused 72 to 239 more; the encoder's fastest preset kept 277 to 364 of
// about 615 frames where the usual one kept 132.
// On three shared cores at a load of 35 to 38, with a writer that converts
// and encodes on two threads, three runs kept 191, 330 and 409 frames;
// ffmpeg recording the same window and both sounds with the writer's
// settings (x264 veryfast, the same bit rate, AAC) kept 353 to 455.
// With the encoder told the 60 frames a second (cores 5 to 7, load 21 to
// 31): two runs kept 96 and 463 frames, losing 287 and 90 to the grab run
// late, 185 and 35 to the writer's busy input, 41 and 24 to a busy
// delivery queue. RecordingBenchmark's 60 frames a second case on the same
// cores (eight runs, load 25 to 30) kept 244 to 419 frames of 10 to 12 s,
// where ffmpeg's x11grab with the same work gave 36 to 198 distinct
// pictures (the rest of its 600 repeated).
// The encoder at five nice steps below the grab (its worker and x264's
// threads) kept fewer frames, not more: six alternating rounds on cores 5
// to 7 at a load of 18 to 37 kept 55 to 326 frames at 60 a second (old
// 155 to 392) and 89 to 279 of 300 at 30 (old 218 to 297); its threads
// lost CPU to the X server and every other program, and the grab was no
// less often late. A short scheduler slice for the grab thread alone
// (0.5 ms) changed nothing beyond the spread (92 to 466 against 151 to 329).
// With the delivery queue holding up to six late frames and the writer's
// input about half a second of pictures (cores 5 to 7 and 0 to 1, load 16
// to 26, alternating with the single-frame queues): 59 to 433 frames kept
// against 201 to 424; no frame was lost to a busy delivery queue (7 to 12
// before), and the grab's misses grew by about what the input's refusals
// fell. The process got about one of the 1.5 cores 1080p60 needs, so it
// never kept up on average; this case can pass only where it does.
// Converting screen pictures directly (0.4 times libswscale's CPU) kept 170
// and 290 frames against 57 and 116 with libswscale (alternating, cores 5
// to 7, load 21 to 29); x264 fills its pools (about 170 MB) in the first
// second of every recording, 0.45 to 0.6 s of the kernel's page zeroing on
// the writer's thread just when the first frames are due.
// A per-frame trace (grab, hand-over, queue depth, conversion, encoder
// return) at a load of 16 to 22, with the kernel's per-session scheduling
// groups giving the test services' session 1.6 to 2.0 of the 8 cores: most
// frames go in the first 3 to 6 s, when the grab thread gets 2 to 9 turns a
// half second and a picture's conversion takes 50 to 400 ms of wall time (2
// ms of CPU); the grab is late, not short of pictures, and the writer's
// queue is rarely full. The process wants about 27 ms of CPU a frame (x264's
// threads 12 to 18, the picture writer's thread about 7: conversion, x264's
// input copy and page zeroing; the two AAC tracks about 4), and the X
// server (the client's drawing and the grabs) another 0.4 to 0.6 cores:
// about 2.2 cores at 60 a second, more than the session gets. x264's own thread count
// (one and a half a processor) made it worse: with four frame threads,
// alternating with it, runs kept 268 to 538 frames (mean 400 in 9 runs)
// against 145 to 448 (mean 300). Turning transparent huge pages off changed
// nothing.
// On this virtual machine memory is dear the first time a process touches
// it: the writer's first reading of a new shared-memory picture took 59 to
// 83 ms of CPU (a reused one 2.5 to 5), and the grab's pool made 26 to 36
// of them in the first seconds of a starved recording. Pictures mapped
// whole when made took 16 to 17 ms on first reading; with that and the
// conversion weighing 32 pixels a step (1.0 ms a picture against 2.1),
// alternating at a load of 56 to 64, runs kept 32, 60 and 85 frames against
// 16, 41 and 41, and at 33 to 36 kept 404 and 186 against 171 and 95.
// Tried and not kept, as the writer's input stays the limit: late turns
// grabbed one after another at their real times instead of missed (pinned
// to cores 6 and 7 with its test services, load 23 to 25, alternating
// three times) kept 259 to 315 frames against 235 to 343: the
// grab missed 48 to 71 against 101 to 186, and the writer's busy input
// refused about as many more (229 to 270 against 158 to 189); the grab
// thread at real-time priority (the same cores, load 31 to 44) kept 186,
// 168 and 304 frames against 226, 181 and 267 (perhaps because a punctual
// grab spends the X server's copies on pictures the writer then refuses;
// not measured).
// On a quiet machine the misses left were the grab's own: each buffer its
// pool made during the first turns cost 37 to 49 ms, and a turn was missed
// for each (1 to 3 a run on eight cores). With the first six made before
// the first turn, eight quiet cores keep every frame in most runs, and two
// quiet cores lost 1 to 7 frames between 0.2 and 0.6 s, as the encoder
// starts: the pool grew to 11 to 13 buffers then, each new one taking the
// grab 25 to 100 ms. With twelve made before the first turn, two quiet
// cores kept every frame in 9 of 11 runs (alternating with the six: 2 of
// 6); the two others needed a thirteenth. With fifteen (a quarter of a
// second), 14 of 16, the start taking 0.50 to 0.72 s instead of 0.22 to
// 0.30; with six busy loops on the machine's other cores, 2 of 12. Making
// the extra buffers on a thread of their own while the first turns ran
// lost more (7 to 9), and filling new buffers through the private segment
// cost as much as a first grab.
// The first picture stands at the movie's start although it was grabbed a
// turn after the recording began (the start follows a grab), so the first
// interval is up to two frames long.
TEST(E2eRecordingFullScreen, DISABLED_TenSecondsAt1080p60KeepEveryFrame)
{
    VK_REQUIRE_E2E_SERVICES();
    constexpr int kRate = 60;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fullscreen.mov"));
    int dropped = 0;
    qint64 startMs = 0;
    {
        E2eWorld world(true, QSize(1920, 1080));
        ASSERT_TRUE(world.ok()) << text(world.error());
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), true, kRate);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        ASSERT_TRUE(recorder.start({path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
            << text(recorder.error());
        startMs = recorder.startMilliseconds();
        const auto writer = std::dynamic_pointer_cast<QLXAVAssetWriterRecorder>(recorder.capture()->recorder());
        vktest::spinEventLoop(10000);
        ASSERT_TRUE(recorder.stop()) << text(recorder.error());
        // Where frames were lost, for the log.
        auto losses = recorder.capture()->lostBufferCounts();
        if (writer)
            losses.merge(writer->lostBufferCounts());
        for (const auto &[key, count] : losses)
            std::printf("lost %llu buffers of %s: %s\n", static_cast<unsigned long long>(count), qPrintable(key.second),
                        qPrintable(key.first));
        EXPECT_TRUE(recorder.writingErrors().isEmpty()) << text(recorder.writingErrors().join("; "));
        dropped = recorder.droppedFrames();
        EXPECT_EQ(quint64(dropped), recorder.capture()->reportedDroppedFrames());
    }
    std::printf("1080p60: the start took %lld ms; %d frames reported dropped\n", static_cast<long long>(startMs),
                dropped);
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    std::printf("1080p60: %zu pictures in %.3f s, largest gap %.3f s\n", screen->packetTimes.size(),
                screen->durationSeconds, largestGap(screen->packetTimes));
    EXPECT_EQ(screen->width, 1920);
    EXPECT_EQ(screen->height, 1080);
    EXPECT_NEAR(screen->durationSeconds, 10.0, 1.0);
    EXPECT_EQ(dropped, 0) << "every frame is kept";
    EXPECT_NEAR(double(screen->packetTimes.size()), screen->durationSeconds * kRate, 2.0)
        << "frames for " << screen->durationSeconds << " s at " << kRate << " per second";
    // The first 0.7 s hold every frame too.
    std::size_t early = 0;
    for (double t : screen->packetTimes)
        early += t < 0.7 ? 1 : 0;
    EXPECT_NEAR(double(early), 0.7 * kRate, 1.0) << "frames in the first 0.7 s";
    ASSERT_GE(screen->packetTimes.size(), 2u);
    EXPECT_LE(screen->packetTimes[1] - screen->packetTimes[0], 2.5 / kRate) << "the first interval";
    // Pictures carry their grab's time: a grab run late shortens the next
    // interval and lengthens its own, but no two are a missing frame apart.
    EXPECT_LT(largestGap(std::vector<double>(screen->packetTimes.begin() + 1, screen->packetTimes.end())), 2.0 / kRate);
}

INSTANTIATE_TEST_SUITE_P(Codecs, E2eRecordingMovies, ::testing::ValuesIn(recordingCases()),
                         [](const ::testing::TestParamInfo<RecordingCase> &info) { return info.param.name; });

TEST(E2eRecordingPause, ThePauseIsCutOutAndTimesStayContinuous)
{
    VK_REQUIRE_E2E_SERVICES();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paused.mov"));
    std::vector<ShownFlash> shown;
    int dropped = 0;
    {
        E2eWorld world;
        ASSERT_TRUE(world.ok()) << text(world.error());
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), true);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        ASSERT_TRUE(recorder.start({path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
            << text(recorder.error());
        vktest::spinEventLoop(3000);
        std::atomic<int> answered {0};
        recorder.capture()->setRecordingPaused(true, [&](bool, plat::ErrorPtr) { ++answered; });
        ASSERT_TRUE(vktest::waitUntil([&] { return answered.load() == 1; }, 10000)) << "the pause is answered";
        EXPECT_TRUE(recorder.capture()->recordingPaused());
        vktest::spinEventLoop(2000);
        recorder.capture()->setRecordingPaused(false, [&](bool, plat::ErrorPtr) { ++answered; });
        ASSERT_TRUE(vktest::waitUntil([&] { return answered.load() == 2; }, 10000)) << "the resume is answered";
        EXPECT_FALSE(recorder.capture()->recordingPaused());
        vktest::spinEventLoop(3000);
        ASSERT_TRUE(recorder.stop()) << text(recorder.error());
        shown = world.shownFlashes();
        dropped = recorder.droppedFrames();
    }
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    const TrackReport *microphone = movie.track(QStringLiteral("microphoneAudio"));
    const TrackReport *application = movie.track(QStringLiteral("applicationAudio"));
    ASSERT_TRUE(screen && microphone && application);
    // Three and three seconds recorded; the two paused ones are not in the movie.
    EXPECT_NEAR(screen->durationSeconds, 6.0, 0.6);
    // No hole where the pause was: neighbouring pictures are a few frame
    // intervals apart at most, more only by grabs reported dropped (a loaded
    // machine misses some; the pause itself would leave two seconds).
    EXPECT_LE(largestGap(screen->packetTimes), (3 + dropped) * kFrameInterval)
        << "no hole where the pause was; " << dropped << " frames reported dropped";
    expectStrictlyIncreasingFromZero(*screen, 1e-3);
    for (const TrackReport *audio : {microphone, application}) {
        EXPECT_NEAR(double(audio->samples.size()) / audio->sampleRate, 6.0, 0.6) << text(audio->name);
        EXPECT_LE(largestGap(audio->packetTimes), 0.1) << text(audio->name);
        expectStrictlyIncreasingFromZero(*audio, 0.1);
    }
    // Picture and sound stay together across the pause.
    expectFlashesMatchClicks(*screen, *microphone, 0.5, screen->durationSeconds - 0.5, shown);
}

// --- recordings in a child process ------------------------------------------------------------

namespace {

// The plan of a child recorder, passed in VK_E2E_CHILD_PLAN as JSON:
// path, fragmentSeconds (0: none), fileSizeLimit (bytes, 0: none), seconds.
struct ChildPlan
{
    QString path;
    int fragmentSeconds = 0;
    qint64 fileSizeLimit = 0;
    int seconds = 10;
};

QString childPlanJson(const ChildPlan &plan)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject {{"path", plan.path},
                                                        {"fragmentSeconds", plan.fragmentSeconds},
                                                        {"fileSizeLimit", plan.fileSizeLimit},
                                                        {"seconds", plan.seconds}})
                                 .toJson(QJsonDocument::Compact));
}

// Starts this program as a child recorder; its standard output says
// "recording", then "error: …" for each writing error and "stopped: ok" or
// "stopped: <error>".
class ChildRecorder
{
public:
    ChildRecorder(const E2eWorld &world, const ChildPlan &plan)
    {
        QProcessEnvironment environment = world.childEnvironment();
        environment.insert(QStringLiteral("VK_E2E_CHILD_PLAN"), childPlanJson(plan));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=E2eRecordingChild.RecordsAsPlanned")});
    }
    ~ChildRecorder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitForLine(const QString &start, int timeoutMs)
    {
        return vktest::waitUntil(
                   [&] {
                       m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                       return lineStartingWith(start).has_value() || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
               && lineStartingWith(start).has_value();
    }
    std::optional<QString> lineStartingWith(const QString &start) const
    {
        for (const QString &line : m_output.split(QLatin1Char('\n')))
            if (line.startsWith(start))
                return line.mid(start.size()).trimmed();
        return std::nullopt;
    }
    QProcess &process() { return m_process; }
    const QString &output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

// Not a test of its own: the recorder the child-process tests start.
TEST(E2eRecordingChild, RecordsAsPlanned)
{
    const QByteArray planText = qgetenv("VK_E2E_CHILD_PLAN");
    if (planText.isEmpty())
        GTEST_SKIP() << "runs only as the child of another end-to-end test";
    const QJsonObject json = QJsonDocument::fromJson(planText).object();
    ChildPlan plan {json.value("path").toString(), json.value("fragmentSeconds").toInt(),
                    qint64(json.value("fileSizeLimit").toDouble()), json.value("seconds").toInt()};
    const QStringList window = QString::fromUtf8(qgetenv("VK_E2E_WINDOW")).split(QLatin1Char(','));
    ASSERT_EQ(window.size(), 4);
    if (plan.fragmentSeconds > 0) {
        // Only this process's registration domain: nothing is stored.
        plat::UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("kSaveMovieFragments"), true},
             {QStringLiteral("kSaveMovieFragmentsTimeInSeconds"), plan.fragmentSeconds}});
    }
    if (plan.fileSizeLimit > 0) {
        // A full disk, for this process only: writes past the limit fail
        // with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {rlim_t(plan.fileSizeLimit), rlim_t(plan.fileSizeLimit)};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    E2eRecorder recorder(QString::fromUtf8(qgetenv("VK_E2E_MICROPHONE")),
                         QRect(window[0].toInt(), window[1].toInt(), window[2].toInt(), window[3].toInt()), true);
    ASSERT_TRUE(recorder.ok()) << text(recorder.error());
    ASSERT_TRUE(recorder.start({plan.path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
        << text(recorder.error());
    std::printf("recording\n");
    std::fflush(stdout);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < plan.seconds * 1000 && recorder.writingErrors().isEmpty())
        vktest::spinEventLoop(50);
    for (const QString &error : recorder.writingErrors())
        std::printf("error: %s\n", qPrintable(error));
    std::fflush(stdout);
    const bool stopped = recorder.stop(30000);
    std::printf("stopped: %s\n", stopped ? "ok" : qPrintable(recorder.error()));
    if (stopped && !recorder.stopNote().isEmpty())
        std::printf("stop note: %s\n", qPrintable(recorder.stopNote()));
    std::fflush(stdout);
}

TEST(E2eRecordingKilled, AFragmentedMoviePlaysUpToItsLastFragment)
{
    VK_REQUIRE_E2E_SERVICES();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.mov"));
    constexpr int kFragmentSeconds = 1;
    E2eWorld world;
    ASSERT_TRUE(world.ok()) << text(world.error());
    double recordedSeconds = 0;
    {
        ChildRecorder child(world, {path, kFragmentSeconds, 0, 60});
        ASSERT_TRUE(child.waitForLine(QStringLiteral("recording"), 60000)) << text(child.output());
        QElapsedTimer elapsed;
        elapsed.start();
        vktest::spinEventLoop(5000);
        ::kill(pid_t(child.process().processId()), SIGKILL);
        recordedSeconds = double(elapsed.elapsed()) / 1000.0;
        ASSERT_TRUE(child.process().waitForFinished(10000));
        EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
    }
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << "the killed recording plays: " << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    const TrackReport *microphone = movie.track(QStringLiteral("microphoneAudio"));
    ASSERT_TRUE(screen && microphone);
    ASSERT_FALSE(screen->frameTimes.empty());
    EXPECT_EQ(screen->frameTimes.size(), screen->packetTimes.size()) << "every frame written decodes";
    // Everything up to the last finished fragment is there (the start of the
    // recording was announced a little after its first frame).
    const double lastFrame = *std::max_element(screen->frameTimes.begin(), screen->frameTimes.end());
    EXPECT_GE(lastFrame, recordedSeconds - kFragmentSeconds - 0.5) << "recorded for " << recordedSeconds << " s";
    EXPECT_GE(microphone->samples.size(),
              std::size_t((recordedSeconds - kFragmentSeconds - 0.5) * microphone->sampleRate));
    expectStrictlyIncreasingFromZero(*screen, 1e-3);
}

TEST(E2eRecordingDiskFull, TheRecordingStopsWithAClearErrorAndWhatWasWrittenPlays)
{
    VK_REQUIRE_E2E_SERVICES();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.mov"));
    // A small file system of that size when the test may mount one (as
    // root), else a file-size limit of the recording process. The limit is
    // above the size of one grabbed frame: it holds for the shared memory of
    // the pixel buffers too.
    constexpr qint64 kLimit = 1024 * 1024;
    struct SmallFileSystem
    {
        QString folder;
        bool mounted = false;
        explicit SmallFileSystem(const QString &where)
            : folder(where)
        {
            if (::geteuid() == 0)
                mounted = QProcess::execute(QStringLiteral("mount"),
                                            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                             QStringLiteral("size=%1").arg(kLimit), QStringLiteral("vk-e2e-full"),
                                             where})
                          == 0;
        }
        ~SmallFileSystem()
        {
            if (mounted)
                QProcess::execute(QStringLiteral("umount"), {folder});
        }
    } fileSystem(dir.path());
    E2eWorld world;
    ASSERT_TRUE(world.ok()) << text(world.error());
    ChildRecorder child(world, {path, 0, fileSystem.mounted ? 0 : kLimit, 30});
    ASSERT_TRUE(child.waitForLine(QStringLiteral("recording"), 60000)) << text(child.output());
    ASSERT_TRUE(child.waitForLine(QStringLiteral("stopped:"), 60000))
        << "the recording stops: " << text(child.output());
    const auto error = child.lineStartingWith(QStringLiteral("error:"));
    ASSERT_TRUE(error.has_value()) << "the full disk is reported: " << text(child.output());
    EXPECT_TRUE(error->contains(QStringLiteral("no more room"))) << text(*error);
    // The stop says what happened: the movie written so far was completed.
    EXPECT_EQ(child.lineStartingWith(QStringLiteral("stopped:")).value_or(QString()), QStringLiteral("ok"))
        << text(child.output());
    EXPECT_TRUE(child.lineStartingWith(QStringLiteral("stop note:"))
                    .value_or(QString())
                    .contains(QStringLiteral("the movie written so far was completed")))
        << text(child.output());
    ASSERT_TRUE(child.process().waitForFinished(30000));
    EXPECT_LE(QFileInfo(path).size(), kLimit);
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << "what was written plays: " << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    EXPECT_GT(screen->frameTimes.size(), std::size_t(kFrameRate)) << "more than a second of picture";
    EXPECT_EQ(screen->frameTimes.size(), screen->packetTimes.size());
}

TEST(E2eRecordingUnplug, TheRecordingGoesOnWithoutTheMicrophoneAndStops)
{
    VK_REQUIRE_E2E_SERVICES();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unplugged.mov"));
    E2eWorld world;
    ASSERT_TRUE(world.ok()) << text(world.error());
    {
        E2eRecorder recorder(world.microphoneName(), world.windowPixels(), true);
        ASSERT_TRUE(recorder.ok()) << text(recorder.error());
        const plat::CaptureDevicePtr microphone = plat::CaptureDevice::deviceWithUniqueID(world.microphoneName());
        ASSERT_TRUE(microphone);
        ASSERT_TRUE(recorder.start({path, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264}))
            << text(recorder.error());
        // The application hears of the unplug, though no camera is recorded.
        std::atomic<int> unplugNotices {0};
        recorder.capture()->setFrameEventCallback([&](const QString &name, bool gone, const plat::SampleBufferPtr &) {
            if (gone && name == kTrackNameMicrophone)
                ++unplugNotices;
        });
        vktest::spinEventLoop(3000);
        const qint32 framesBefore = recorder.capture()->frameCounter();
        ASSERT_TRUE(world.unplugMicrophone());
        EXPECT_TRUE(vktest::waitUntil([&] { return !microphone->isConnected(); }, 5000))
            << "the device reports that it is gone";
        vktest::spinEventLoop(3000);
        EXPECT_GT(recorder.capture()->frameCounter(), framesBefore + 2 * kFrameRate) << "the screen goes on";
        EXPECT_EQ(unplugNotices.load(), 1) << "the application is told of the unplug once";
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(recorder.stop(30000)) << text(recorder.error());
        EXPECT_LT(stopping.elapsed(), 10000) << "the stop does not wait for the missing microphone";
    }
    const MovieReport movie = readMovie(path);
    ASSERT_TRUE(movie.opened) << text(movie.error);
    const TrackReport *screen = movie.track(QStringLiteral("screen"));
    const TrackReport *microphone = movie.track(QStringLiteral("microphoneAudio"));
    const TrackReport *application = movie.track(QStringLiteral("applicationAudio"));
    ASSERT_TRUE(screen && microphone && application);
    EXPECT_NEAR(screen->durationSeconds, 6.0, 0.8);
    EXPECT_NEAR(double(application->samples.size()) / application->sampleRate, 6.0, 0.8);
    // The microphone's sound ends where it was unplugged.
    EXPECT_NEAR(microphone->sampleTime(microphone->samples.size() - 1), 3.0, 0.8);
    EXPECT_NEAR(dominantFrequency(*microphone, 0.5, 2.5), 440.0, 5.0);
}
