// The recording controller's drawing timer and frame feed: the timer's pace
// before and after the read-back is primed, the per-buffer hook's routing by
// track, and the processed microphone sound's times.
#include "Presets/Preset.h"
#include "Recording/CaptureGridTicks.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "Recording/RecordingOSGHelper.h"
#include "Platform/Input/InputEvent.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QColor>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps what reaches the writer.
class FeedRecorder : public BufferSyphonFeeder
{
public:
    bool feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer) override
    {
        std::lock_guard lock(mutex);
        fed.emplace_back(trackName, buffer);
        return true;
    }
    // Pictures only: no sound is lost here.
    void countLostBuffers(const QString &, const QString &, quint64) override {}
    std::mutex mutex;
    std::vector<std::pair<QString, plat::SampleBufferPtr>> fed;
};

plat::SampleBufferPtr feedPicture(const plat::MediaTime &time)
{
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = time;
    timing.duration = plat::MediaTime::invalid();
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    return plat::SampleBuffer::createForImageBuffer(plat::PixelBuffer::create(64, 48, plat::kPixelFormat32BGRA),
                                                    timing);
}

std::shared_ptr<Preset> feedPreset()
{
    auto preset = Preset::initWithName(QStringLiteral("Frame feed"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
    preset->setSelectedArea(QRectF(0, 0, 320, 240));
    return preset;
}

// The drawing tick on the grab's grid, on a simulated clock: grabs every
// period from a grid point, each stamped up to a twentieth of a period late
// (every seventh up to a fifth), now and then 3/10 of one, now and then 73/100 of one (seen under load: it looks
// early), six in a row late by 0.3 to 0.62 of one, now and then a seventh
// of one early (seen too), one now and then missed; the tick repeats at the single-precision
// interval a timer keeps and is moved as the controller moves it after each
// tick. From the fourth tick on, each tick lies between a quarter and three
// quarters of a period after a grid point and composes exactly the grab of
// that point (none when it was missed or comes too late for any tick; with
// the one before when that one came too late), whatever phase the timer
// started in, also after the grabbing restarted on another grid.
TEST(DrawingTickGrid, EachGrabIsComposedByExactlyOneTickWhateverTheStartingPhase)
{
    using Ticks = plat::HostClock::Ticks;
    const Ticks period = plat::HostClock::fromSeconds(1.0 / 30.0);
    const Ticks tickPeriod = plat::HostClock::fromSeconds(double(1.0f / 30.0f));
    ASSERT_NE(period, tickPeriod) << "the timer's interval is rounded";
    struct Case
    {
        const char *name;
        double timerStart; // in periods after a grid point
        double restartShift; // the grabbing restarts this far along its grid (0: never)
    };
    const Case cases[] = {
        {"the timer starts on a grid point", 0.0, 0.0},
        {"a little after one", 0.05, 0.0},
        {"half a period after", 0.5, 0.0},
        {"just before one", 0.97, 0.0},
        {"the grabbing restarts later on", 0.3, 0.3},
        {"the grabbing restarts earlier on", 0.8, -0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureGridTicks grid;
        // Grab n of 900: its grid point, its stamp (0 when missed) and
        // whether it comes later than a tick half a period on can take it.
        Ticks gridOrigin = 1000 * plat::HostClock::kTicksPerSecond;
        const std::size_t restartAt = c.restartShift != 0.0 ? 400 : 0;
        std::vector<Ticks> points;
        std::vector<Ticks> stamps;
        std::vector<bool> tooLate;
        std::uint32_t jitter = 12345;
        for (std::size_t n = 0; n < 900; ++n) {
            if (restartAt != 0 && n == restartAt)
                gridOrigin = Ticks(std::int64_t(gridOrigin) + std::int64_t(c.restartShift * double(period)));
            jitter = jitter * 1103515245u + 12345u;
            Ticks late = Ticks(jitter >> 8) % (n % 7 == 0 ? period / 5 : period / 20);
            if (n % 37 == 5)
                late = period * 3 / 10;
            if (n % 41 == 9)
                late = period * 73 / 100;
            points.push_back(gridOrigin + n * period);
            // A burst of six grabs late by 0.3 to 0.62 of a period, scattered.
            static constexpr double kBurst[] = {0.3, 0.6, 0.33, 0.62, 0.36, 0.58};
            const bool inBurst = n >= 300 && n < 306;
            if (inBurst)
                late = Ticks(kBurst[n - 300] * double(period));
            // Now and then a stamp a seventh of a period early.
            const bool early = n % 29 == 3 && !inBurst;
            const Ticks stamp = early ? points.back() - period / 7 : points.back() + late;
            stamps.push_back(n % 53 == 7 ? 0 : stamp);
            tooLate.push_back(!early && (n % 41 == 9 || (inBurst && late + period / 10 > period / 2)));
        }
        // A grab reaches the scene a tenth of a period after its stamp.
        const auto reachesScene = [&](std::size_t n) { return (stamps[n] != 0 ? stamps[n] : points[n]) + period / 10; };
        std::size_t nextGrab = 0;
        Ticks tickAt = points[0] + Ticks(c.timerStart * double(period)) + period / 3;
        Ticks armedFiring = 0;
        int tick = 0;
        int checkedTicks = 0;
        while (nextGrab + 2 < stamps.size() && tick < 2000) {
            std::vector<std::size_t> composed;
            while (nextGrab < stamps.size() && reachesScene(nextGrab) <= tickAt) {
                if (stamps[nextGrab] != 0) {
                    grid.noteGrab(stamps[nextGrab], period);
                    composed.push_back(nextGrab);
                }
                ++nextGrab;
            }
            // The grid point before this tick.
            std::size_t k = 0;
            while (k + 1 < points.size() && points[k + 1] <= tickAt)
                ++k;
            const bool settled = tick >= 3 && (restartAt == 0 || k < restartAt || k >= restartAt + 12);
            if (settled && k > 0) {
                ++checkedTicks;
                std::vector<std::size_t> expected;
                if (tooLate[k - 1] && stamps[k - 1] != 0)
                    expected.push_back(k - 1);
                if (stamps[k] != 0 && !tooLate[k])
                    expected.push_back(k);
                EXPECT_EQ(composed, expected) << "tick " << tick << " after grid point " << k;
                const std::int64_t sincePoint = std::int64_t(tickAt) - std::int64_t(points[k]);
                EXPECT_GE(sincePoint, std::int64_t(period / 4)) << "tick " << tick << " too soon after its grid point";
                EXPECT_LE(sincePoint, std::int64_t(period * 3 / 4)) << "tick " << tick << " too close to the next";
            }
            // The controller's step after each tick.
            if (grid.matchesPeriod(tickPeriod) && !(armedFiring != 0 && grid.isTickOnGrid(armedFiring, tickPeriod))) {
                armedFiring = grid.nextTickAfter(tickAt);
                ASSERT_GT(armedFiring, tickAt);
                ASSERT_LE(armedFiring - tickAt, period);
                tickAt = armedFiring;
            } else {
                tickAt += tickPeriod;
            }
            ++tick;
        }
        EXPECT_GT(checkedTicks, 800);
    }
}

TEST(DrawingTickGrid, TheNextTickIsHalfAPeriodAfterAGridPointAndOtherPeriodsAreNotFollowed)
{
    using Ticks = plat::HostClock::Ticks;
    CaptureGridTicks grid;
    EXPECT_EQ(grid.nextTickAfter(5000), 0u) << "no grid before a grab";
    EXPECT_FALSE(grid.matchesPeriod(100));
    grid.noteGrab(10'000, 1000);
    const std::pair<Ticks, Ticks> nextAfter[] = {
        {0, 500}, {9'000, 9'500}, {10'000, 10'500}, {10'499, 10'500}, {10'500, 11'500}, {12'345, 12'500},
    };
    for (const auto &[now, expected] : nextAfter)
        EXPECT_EQ(grid.nextTickAfter(now), expected) << "now " << now;
    EXPECT_TRUE(grid.matchesPeriod(1001));
    EXPECT_FALSE(grid.matchesPeriod(1002)) << "another rate's timer keeps its own pace";
    EXPECT_TRUE(grid.isTickOnGrid(20'500, 1000));
    EXPECT_TRUE(grid.isTickOnGrid(20'625, 1000));
    EXPECT_FALSE(grid.isTickOnGrid(20'700, 1000));
    EXPECT_FALSE(grid.isTickOnGrid(20'000, 1000));
    // One grab far off the grid does not move it; an earlier one within a
    // quarter period moves it a quarter of the way, a later one a sixteenth.
    grid.noteGrab(11'400, 1000);
    EXPECT_EQ(grid.nextTickAfter(12'000), 12'500u);
    grid.noteGrab(11'950, 1000);
    EXPECT_EQ(grid.nextTickAfter(12'000), 12'488u);
    grid.noteGrab(13'148, 1000);
    EXPECT_EQ(grid.nextTickAfter(13'000), 13'498u);
    // A new period is a new grid.
    grid.noteGrab(20'100, 400);
    EXPECT_EQ(grid.nextTickAfter(20'100), 20'300u);
}

TEST(LiveFrameFeed, RenderActionFlagsAreNamedInOrder)
{
    EXPECT_EQ(RecordingController::describeRenderActionFlags(0), QString());
    EXPECT_EQ(RecordingController::describeRenderActionFlags(0x8 | 0x100),
              QStringLiteral("kAudioUnitRenderAction_PostRender,kAudioUnitRenderAction_PostRenderError"));
    EXPECT_EQ(RecordingController::describeRenderActionFlags(0x4 | 0x10 | 0x200 | 0x1),
              QStringLiteral("kAudioUnitRenderAction_PreRender,kAudioUnitRenderAction_OutputIsSilence,"
                             "kAudioUnitRenderAction_DoNotCheckRenderArgs"));
}

TEST(LiveFrameFeed, ProcessedMicrophoneSoundRunsGapFreeFromTheFirstRawBuffer)
{
    const auto controller = RecordingController::create(false);
    auto preset = feedPreset();
    preset->setRecordAudioInputDevice(true);
    controller->setRecordingPreset(preset);
    auto feeder = std::make_shared<FeedRecorder>();
    controller->setEncodingFeeder(feeder);
    controller->setFormatForEncoder(QLXAudioStreamBasicDescription::nonInterleavedPCM(2, 48000));
    const plat::MediaTime first = plat::MediaTime::make(123456789, 1000000);
    controller->setFirstMicrophoneSyphonTime(first);
    controller->setMicrophoneSyphonTimeIncrement(plat::MediaTime::invalid());

    const auto tap = controller->audioBufferEncodingTap();
    constexpr quint32 kFrames = 4800;
    std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
    plat::AudioPlaneList stereo(2);
    stereo[0] = {1, quint32(kFrames * sizeof(float)), left.data()};
    stereo[1] = {1, quint32(kFrames * sizeof(float)), right.data()};
    plat::UnitRenderTime time {};
    plat::UnitRenderFlags preRender = plat::kUnitRenderPreRender;
    tap(nullptr, &preRender, time, 0, kFrames, &stereo);
    EXPECT_TRUE(feeder->fed.empty()) << "only a finished render is taken";
    for (int i = 0; i < 10; ++i) {
        plat::UnitRenderFlags flags = plat::kUnitRenderPostRender;
        tap(nullptr, &flags, time, 0, kFrames, &stereo);
    }
    plat::AudioPlaneList oneBuffer(1);
    oneBuffer[0] = {2, quint32(kFrames * 2 * sizeof(float)), left.data()};
    plat::UnitRenderFlags flags = plat::kUnitRenderPostRender;
    tap(nullptr, &flags, time, 0, kFrames / 2, &oneBuffer);

    ASSERT_EQ(feeder->fed.size(), 10u) << "a list without one buffer per channel feeds nothing";
    for (std::size_t i = 0; i < feeder->fed.size(); ++i) {
        EXPECT_EQ(feeder->fed[i].first, kTrackNameMicrophone);
        EXPECT_EQ(feeder->fed[i].second->presentationTimeStamp(),
                  first + plat::MediaTime::make(std::int64_t(i * kFrames), 48000))
            << "block " << i;
    }
    EXPECT_EQ(controller->microphoneSyphonTimeIncrement(), plat::MediaTime::make(48000, 48000))
        << "48,000 frames at 48 kHz are exactly one second";

    // A block that carries captured sound (the graph tells its capture time)
    // goes at that time, even where the graph dropped sound before it; the
    // next block without a time follows it.
    feeder->fed.clear();
    const std::uint64_t captured = 123456789000ull + 1500000000ull; // 0.5 s after the blocks above end
    time.hostTime = captured;
    plat::UnitRenderFlags timed = plat::kUnitRenderPostRender;
    tap(nullptr, &timed, time, 0, kFrames, &stereo);
    time.hostTime = 0;
    plat::UnitRenderFlags untimed = plat::kUnitRenderPostRender;
    tap(nullptr, &untimed, time, 0, kFrames, &stereo);
    ASSERT_EQ(feeder->fed.size(), 2u);
    EXPECT_EQ(feeder->fed[0].second->presentationTimeStamp(), plat::captureHostTime(captured));
    EXPECT_EQ(feeder->fed[1].second->presentationTimeStamp(),
              plat::captureHostTime(captured) + plat::MediaTime::make(kFrames, 48000));
}

struct LiveFeedFixture
{
    std::shared_ptr<RecordingController> controller = RecordingController::create(false);
    std::shared_ptr<Preset> preset = feedPreset();
    std::shared_ptr<RecordingSceneAndProject> live;

    explicit LiveFeedFixture(bool offline)
    {
        OSGHostView::registerSceneViewInterface();
        controller->setRecordingPreset(preset);
        plat::ErrorPtr error;
        live = RecordingSceneAndProject::recordingSceneWith(preset, offline, &error);
        EXPECT_TRUE(live) << (error ? error->description().toStdString() : "");
        controller->setRecordingSceneAndProject(live);
        if (live)
            live->setFeedback(controller->liveSceneFeedback());
    }
    ~LiveFeedFixture()
    {
        if (const auto &timer = controller->drawingTimer())
            timer->cleanUp();
        controller->setDrawingTimer(nullptr);
        controller->setRecordingSceneAndProject(nullptr);
    }
};

TEST(LiveFrameFeed, TheHookSendsPicturesToTheSceneAndSoundOnByTrack)
{
    LiveFeedFixture fixture(false);
    ASSERT_TRUE(fixture.live);
    const auto capture = fixture.controller->qlxCaptureImpl();
    ASSERT_TRUE(capture);
    const auto syphon = fixture.controller->sampleBufferProcessingSyphon();

    const plat::MediaTime t1 = plat::MediaTime::make(5000, 1000);
    bool pass = true;
    syphon(kTrackNameScreenInput, feedPicture(t1), &pass, *capture);
    EXPECT_FALSE(pass) << "captured pictures reach the movie only through the scene";
    EXPECT_EQ(fixture.controller->lastBufferPresentationTime(), t1);
    EXPECT_EQ(fixture.controller->encodingFeeder().get(), static_cast<BufferSyphonFeeder *>(capture.get()))
        << "the capture object is learnt as the writer's entry";

    pass = true;
    syphon(kTrackNameCamera, feedPicture(plat::MediaTime::make(6000, 1000)), &pass, *capture);
    EXPECT_FALSE(pass);
    EXPECT_FALSE(fixture.controller->lastBufferPresentationTime().isValid())
        << "a picture without a live segment names no time";

    pass = true;
    syphon(kTrackNameApplicationAudio, feedPicture(t1), &pass, *capture);
    EXPECT_TRUE(pass) << "application sound goes to the writer unchanged";

    // Without a microphone graph to take it, raw microphone sound is written.
    pass = true;
    const plat::MediaTime micTime = plat::MediaTime::make(7000, 1000);
    syphon(kTrackNameMicrophone, feedPicture(micTime), &pass, *capture);
    EXPECT_TRUE(pass);
    EXPECT_EQ(fixture.controller->firstMicrophoneSyphonTime(), micTime);
    syphon(kTrackNameMicrophone, feedPicture(plat::MediaTime::make(8000, 1000)), &pass, *capture);
    EXPECT_EQ(fixture.controller->firstMicrophoneSyphonTime(), micTime) << "the first raw buffer's time stays";
}

TEST(LiveFrameFeed, ASlowRecordingDrawsEveryFifthOfASecondUntilTheReadBackIsPrimed)
{
    LiveFeedFixture fixture(true);
    ASSERT_TRUE(fixture.live);
    fixture.preset->setSelectedVideoCaptureFrameRate(1.0f);
    fixture.controller->setupDrawingTimer(true);
    ASSERT_TRUE(fixture.controller->drawingTimer());
    EXPECT_FLOAT_EQ(fixture.controller->drawingTimer()->interval(), 0.2f);
    EXPECT_FALSE(fixture.controller->canSendFramesToEncoder());
    // A cold software renderer compiles its shaders in the first drawings:
    // on a loaded machine these take seconds each.
    ASSERT_TRUE(vktest::waitUntil([&] { return fixture.controller->canSendFramesToEncoder(); }, 60000))
        << "the read-back is primed after a few frames";
    EXPECT_FLOAT_EQ(fixture.controller->drawingTimer()->interval(), 1.0f);
    EXPECT_TRUE(fixture.live->scene()->pboOutputPrimed());
}

// Keeps the time of each picture written and the solid colour it shows (its
// middle pixel, read at once: the pictures come from a pool).
class ShownColourRecorder : public BufferSyphonFeeder
{
public:
    void countLostBuffers(const QString &, const QString &, quint64) override {}
    bool feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer) override
    {
        const plat::PixelBufferPtr pixels = buffer ? buffer->imageBuffer() : nullptr;
        QColor shown;
        if (pixels && pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly)) {
            const std::uint8_t *at = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(pixels->height() / 2)
                                     + std::size_t(pixels->width() / 2) * 4;
            shown = QColor(at[2], at[1], at[0]);
            pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        }
        std::lock_guard lock(mutex);
        written.push_back({trackName, buffer->presentationTimeStamp(), shown});
        return true;
    }
    struct Written
    {
        QString track;
        plat::MediaTime time;
        QColor shown;
    };
    std::mutex mutex;
    std::vector<Written> written;
};

// Colour 0 is the priming pictures'; neighbours differ widely.
QColor feedColour(int index) { return QColor(10 + index * 15, 245 - index * 15, (index % 3) * 100 + 20); }

plat::SampleBufferPtr feedSolidPicture(int colourIndex, const plat::MediaTime &time)
{
    const plat::PixelBufferPtr pixels = plat::PixelBuffer::create(320, 240, plat::kPixelFormat32BGRA);
    if (pixels->lockBaseAddress()) {
        const QColor colour = feedColour(colourIndex);
        for (int y = 0; y < pixels->height(); ++y) {
            std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(y);
            for (int x = 0; x < pixels->width(); ++x) {
                row[x * 4] = std::uint8_t(colour.blue());
                row[x * 4 + 1] = std::uint8_t(colour.green());
                row[x * 4 + 2] = std::uint8_t(colour.red());
                row[x * 4 + 3] = 255;
            }
        }
        pixels->unlockBaseAddress();
    }
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = time;
    timing.duration = plat::MediaTime::invalid();
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    return plat::SampleBuffer::createForImageBuffer(pixels, timing);
}

int nearestFeedColour(const QColor &shown)
{
    int best = -1;
    int bestDistance = 0;
    for (int index = 0; index <= 15; ++index) {
        const QColor colour = feedColour(index);
        const int distance = std::abs(colour.red() - shown.red()) + std::abs(colour.green() - shown.green())
                             + std::abs(colour.blue() - shown.blue());
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// An offline live scene with its screen item, whose written pictures the
// recorder keeps.
struct ComposingFeedFixture : LiveFeedFixture
{
    std::shared_ptr<ShownColourRecorder> recorder = std::make_shared<ShownColourRecorder>();
    bool ready = false;

    ComposingFeedFixture()
        : LiveFeedFixture(true)
    {
        ready = live && vktest::waitUntil([&] { return live->screenMediaItem() != nullptr; }, 30000);
        controller->setEncodingFeeder(recorder);
    }

    // Starts a recording and primes its read-back (which runs one behind)
    // with pictures of colour 0 and drawings; false where it never primes.
    bool startPrimedRecording()
    {
        controller->setRecordingStartTimeInHostTime(plat::MediaTime::make(1, 1000));
        controller->setRecordingStatus(RecordingController::kRecordingStatusStarted);
        syphon = controller->sampleBufferProcessingSyphon();
        const bool primed = vktest::waitUntil(
            [&] {
                if (live->scene()->pboOutputPrimed())
                    return true;
                capture(0);
                controller->drawFrame(true);
                return false;
            },
            30000);
        controller->setCanSendFramesToEncoder(true);
        return primed;
    }

    // A solid picture of the colour through the capture hook: capture n is
    // at 10 s + n / 10 s.
    void capture(int colour)
    {
        const plat::MediaTime time = plat::MediaTime::make(10000 + captured * 100, 1000);
        colourOfCapture[10000 + captured * 100] = colour;
        bool pass = true;
        syphon(kTrackNameScreenInput, feedSolidPicture(colour, time), &pass, *recorder);
        ++captured;
    }

    // The screen item's draw callback.
    const TexelAlignedSampling *screenSampling() const
    {
        const osg::Drawable *quad = live->screenMediaItem()->visibleObject()->getDrawable(0);
        return dynamic_cast<const TexelAlignedSampling *>(quad->getDrawCallback());
    }

    // The colours (not 0) of the pictures written, in order; each written
    // picture is of the screen, at a captured time, shows that capture, and
    // comes later than the one before.
    std::vector<int> writtenColours()
    {
        std::lock_guard lock(recorder->mutex);
        std::vector<int> shownColours;
        plat::MediaTime previous = plat::MediaTime::invalid();
        for (const auto &written : recorder->written) {
            EXPECT_EQ(written.track, kTrackNameScreenInput);
            const std::int64_t ms = written.time.convertScale(1000, plat::MediaTime::RoundingMethod::QuickTime).value();
            if (colourOfCapture.count(ms) != 1) {
                ADD_FAILURE() << "a written time (" << ms << " ms) is not a captured time";
                continue;
            }
            const int shown = nearestFeedColour(written.shown);
            EXPECT_EQ(shown, colourOfCapture[ms]) << "the picture written at " << ms << " ms shows the capture of "
                                                  << "another time (" << written.shown.name().toStdString() << ")";
            if (previous.isValid()) {
                EXPECT_TRUE(written.time > previous) << "times strictly increase";
            }
            previous = written.time;
            if (colourOfCapture[ms] > 0)
                shownColours.push_back(colourOfCapture[ms]);
        }
        return shownColours;
    }

    RecordingController::SampleBufferSyphon syphon;
    int captured = 0;
    std::map<std::int64_t, int> colourOfCapture; // by milliseconds
};

// A drawing slower than the capture: each tick composes the newest picture
// captured before it (even where its queued hand-over has not run yet) and
// the picture written carries that picture's captured time, so the movie
// neither freezes nor runs fast; the pictures no tick composed are counted,
// and a tick without a newer capture draws nothing.
TEST(LiveFrameFeed, EachWrittenPictureShowsTheCaptureItsTimeNamesAndDroppedPicturesAreCounted)
{
    ComposingFeedFixture fixture;
    ASSERT_TRUE(fixture.ready);
    auto &controller = *fixture.controller;
    const std::shared_ptr<ShownColourRecorder> &recorder = fixture.recorder;
    const auto capture = [&](int colour) { fixture.capture(colour); };
    // The checked captures show colours 1-14.
    ASSERT_TRUE(fixture.startPrimedRecording());
    const quint64 droppedBefore = controller.capturedFramesNotDrawn();

    // One picture per tick, then three per tick (two of them never drawn).
    // No event is handled in between: the queued hand-overs wait.
    int colour = 1;
    for (int tick = 0; tick < 7; ++tick) {
        for (int i = 0; i < (tick < 4 ? 1 : 3); ++i)
            capture(colour++);
        controller.drawFrame(true);
    }
    const quint64 skippedBefore = controller.unchangedTicksSkipped();
    const std::size_t writtenBefore = recorder->written.size();
    controller.drawFrame(true);
    EXPECT_EQ(controller.unchangedTicksSkipped(), skippedBefore + 1) << "no newer capture: nothing is drawn";
    EXPECT_EQ(recorder->written.size(), writtenBefore);
    capture(colour++);
    controller.drawFrame(true); // reads the last composed picture back
    controller.setRecordingStatus(RecordingController::kRecordingStatusIdle);
    EXPECT_EQ(controller.capturedFramesNotDrawn() - droppedBefore, 6u) << "two of each three pictures";

    const std::vector<int> shownColours = fixture.writtenColours();
    EXPECT_EQ(shownColours, (std::vector<int> {1, 2, 3, 4, 7, 10, 13}))
        << "every picture of a one-picture tick, the newest of each three";
    // The recording draws the screen texel for pixel, so it is sampled
    // nearest: once for each tick that drew.
    const TexelAlignedSampling *sampling = fixture.screenSampling();
    ASSERT_TRUE(sampling);
    EXPECT_GE(sampling->nearestDraws(), 8u);
}

// A grab that comes after its tick (the tick found no newer capture) is
// drawn as it comes, so the next tick's grab does not replace it unseen; a
// tick that draws such a grab first leaves its queued drawing nothing to do.
TEST(LiveFrameFeed, AGrabLaterThanItsTickIsDrawnAsItComesAndNotLeftOut)
{
    ComposingFeedFixture fixture;
    ASSERT_TRUE(fixture.ready);
    auto &controller = *fixture.controller;
    const auto capture = [&](int colour) { fixture.capture(colour); };
    ASSERT_TRUE(fixture.startPrimedRecording());
    const TexelAlignedSampling *sampling = fixture.screenSampling();
    ASSERT_TRUE(sampling);
    // Queued drawings of the priming are done with first.
    QCoreApplication::processEvents();
    const quint64 notDrawnBefore = controller.capturedFramesNotDrawn();
    const quint64 skippedBefore = controller.unchangedTicksSkipped();

    capture(1);
    controller.drawFrame(true);
    controller.drawFrame(true); // the next grab is late
    EXPECT_EQ(controller.unchangedTicksSkipped(), skippedBefore + 1);
    const unsigned long drawsBefore = sampling->nearestDraws();
    capture(2);
    EXPECT_TRUE(vktest::waitUntil([&] { return sampling->nearestDraws() > drawsBefore; }, 5000))
        << "the late grab is drawn without waiting for a tick";
    capture(3);
    controller.drawFrame(true);

    // A tick that comes before the queued drawing of a late grab draws it;
    // the queued drawing then draws nothing.
    controller.drawFrame(true);
    capture(4);
    controller.drawFrame(true);
    const unsigned long drawsAfterTick = sampling->nearestDraws();
    const quint64 skippedAfterTick = controller.unchangedTicksSkipped();
    QCoreApplication::processEvents();
    EXPECT_EQ(sampling->nearestDraws(), drawsAfterTick);
    EXPECT_EQ(controller.unchangedTicksSkipped(), skippedAfterTick) << "the queued drawing is no tick";

    capture(5);
    controller.drawFrame(true); // reads the last composed picture back
    controller.setRecordingStatus(RecordingController::kRecordingStatusIdle);
    EXPECT_EQ(controller.capturedFramesNotDrawn(), notDrawnBefore) << "no grab is left out";
    EXPECT_EQ(controller.unchangedTicksSkipped(), skippedBefore + 2);

    const std::vector<int> shownColours = fixture.writtenColours();
    EXPECT_EQ(shownColours, (std::vector<int> {1, 2, 3, 4})) << "every grab, the late one in its place";
}

// The real drawing timer of a recording at 30 frames a second, with grabs of
// the screen (stamped on a grid of the host clock, a grab's duration its
// period) arriving through the capture hook: after a tick the timer is moved
// to fire half a period after the grid's points, its phase learnt from the
// grabs' stamps.
TEST(LiveFrameFeed, ARecordingsDrawingTickMovesHalfAFrameAfterTheGrabsGrid)
{
    using Ticks = plat::HostClock::Ticks;
    LiveFeedFixture fixture(true);
    ASSERT_TRUE(fixture.live);
    fixture.preset->setSelectedVideoCaptureFrameRate(30.0f);
    auto &controller = *fixture.controller;
    const auto recorder = std::make_shared<FeedRecorder>();
    const auto syphon = controller.sampleBufferProcessingSyphon();
    const plat::MediaTime duration = plat::MediaTime::make(1, 30);
    const Ticks period = plat::HostClock::fromSeconds(duration.seconds());
    const Ticks origin = plat::HostClock::now();
    const auto grab = [&](Ticks n, Ticks late) {
        plat::SampleBuffer::Timing timing;
        timing.presentationTimeStamp = plat::captureHostTime(origin + n * period + late);
        timing.duration = duration;
        timing.decodeTimeStamp = plat::MediaTime::invalid();
        bool pass = true;
        syphon(kTrackNameScreenInput,
               plat::SampleBuffer::createForImageBuffer(plat::PixelBuffer::create(64, 48, plat::kPixelFormat32BGRA),
                                                        timing),
               &pass, *recorder);
    };
    // Stamped late (as grabs are, never early), two of them on the grid.
    grab(0, period / 5);
    grab(1, 0);
    grab(2, period / 7);
    grab(3, 0);
    grab(4, period / 9);

    controller.setupDrawingTimer(true);
    ASSERT_TRUE(controller.drawingTimer());
    EXPECT_EQ(controller.drawingTickGridFiring(), 0u) << "a new timer starts with its own phase";
    Ticks firing = 0;
    // A cold software renderer compiles its shaders in the first drawings.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            firing = controller.drawingTickGridFiring();
            return firing != 0;
        },
        60000))
        << "the timer was never moved onto the grab's grid";
    EXPECT_FLOAT_EQ(controller.drawingTimer()->interval(), float(1.0 / 30.0)) << "it keeps the frame rate";
    ASSERT_GT(firing, origin);
    // Half a period after the grid, which lies between the grid points and
    // the latest stamp (it settles just before the bulk of the stamps).
    const Ticks sincePoint = (firing - origin) % period;
    EXPECT_GE(sincePoint, period / 2) << "the tick fires before half a period after a grab's grid point";
    EXPECT_LE(sincePoint, period / 2 + period / 5) << "the tick fires late after half a period";
}

// Pictures captured while the main thread is busy: the capture queue keeps
// one waiting picture per item, replacing it, so nothing piles up behind the
// main thread (no queued block per picture, no picture kept but the newest),
// and the newest is the one painted once the main thread runs again.
TEST(LiveFrameFeed, ABusyMainThreadKeepsOnlyTheNewestCapturedPicturePerItem)
{
    LiveFeedFixture fixture(false);
    ASSERT_TRUE(fixture.live);
    ASSERT_TRUE(vktest::waitUntil([&] { return fixture.live->screenMediaItem() != nullptr; }, 30000));
    vktest::spinEventLoop(200);
    const auto recorder = std::make_shared<FeedRecorder>();
    const auto syphon = fixture.controller->sampleBufferProcessingSyphon();
    constexpr int kPictures = 40;
    std::vector<std::weak_ptr<plat::SampleBuffer>> fed;
    std::thread captureQueue([&] {
        for (int i = 0; i < kPictures; ++i) {
            const plat::SampleBufferPtr picture = feedSolidPicture(1 + i % 14,
                                                                   plat::MediaTime::make(20000 + i * 33, 1000));
            fed.push_back(picture);
            bool pass = true;
            syphon(kTrackNameScreenInput, picture, &pass, *recorder);
        }
    });
    captureQueue.join();
    int kept = 0;
    for (const auto &picture : fed)
        kept += picture.expired() ? 0 : 1;
    EXPECT_EQ(kept, 1) << "pictures held behind the busy main thread";
    EXPECT_FALSE(fed.back().expired()) << "the newest waits to be painted";
    // Once the main thread runs, the newest is handed to its item.
    const plat::SampleBufferPtr newest = fed.back().lock();
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return newest && fixture.live->screenMediaItem()->bufferToBePainted() == newest; }, 10000));
}

TEST(LiveFrameFeed, ThePreviewDrawsThirtyTimesASecondAndAllowsNoWriting)
{
    LiveFeedFixture fixture(false);
    ASSERT_TRUE(fixture.live);
    fixture.preset->setSelectedVideoCaptureFrameRate(1.0f);
    fixture.controller->setupDrawingTimer(false);
    const auto first = fixture.controller->drawingTimer();
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->interval(), 0.033333335f);
    fixture.controller->setupDrawingTimer(false);
    EXPECT_NE(fixture.controller->drawingTimer(), first) << "a new set-up replaces the timer";
    vktest::spinEventLoop(500);
    EXPECT_FALSE(fixture.controller->canSendFramesToEncoder());
    EXPECT_EQ(fixture.controller->composedFramesWritten(), 0u);
    // Quitting ends the ticks, which wait for the main thread, while it still
    // serves them.
    const std::weak_ptr<QLXDispatchTimer> last = fixture.controller->drawingTimer();
    fixture.controller->applicationWillQuit();
    EXPECT_FALSE(fixture.controller->drawingTimer());
    // A tick already under way may hold it until its drawing ran.
    EXPECT_TRUE(vktest::waitUntil([&] { return last.expired(); }, 2000)) << "nothing keeps the ended timer";
}

int feedMarkerCount(const std::shared_ptr<RecordingSceneAndProject> &live)
{
    int count = 0;
    OSGUtils::findNodesWithName(RecordingOSGHelper::kClickAnimationGeodeName, live->scene()->getSceneRoot(),
                                [&count](osg::Node *) { ++count; });
    return count;
}

plat::InputEvent feedEvent(plat::InputEventType type)
{
    plat::InputEvent event;
    event.type = type;
    event.clickCount = 1;
    return event;
}

int feedNodeCount(const std::shared_ptr<RecordingSceneAndProject> &live, const char *name)
{
    int count = 0;
    std::lock_guard lock(live->scene()->graphLock());
    OSGUtils::findNodesWithName(name, live->scene()->getSceneRoot(), [&count](osg::Node *) { ++count; });
    return count;
}

// Every byte of the picture the scene read back last (empty without one).
std::vector<std::uint8_t> latestComposedBytes(const std::shared_ptr<RecordingSceneAndProject> &live)
{
    plat::ErrorPtr error;
    const plat::PixelBufferPtr pixels = live->scene()->createPixelBufferFromLatestFrame(true, &error);
    if (!pixels || !pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return {};
    std::vector<std::uint8_t> bytes(pixels->baseAddress(), pixels->baseAddress() + pixels->dataSize());
    pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return bytes;
}

// A recording's first click marker is drawn as the software renderer
// prepares a marker's drawing, tens of milliseconds the first time: a clear
// marker drawn in the ticks before the writer starts prepares it instead.
// That draw changes no pixel of the composed picture, the marker is no
// click marker, and it leaves after it was drawn.
TEST(LiveFrameFeed, AClickMarkerPrimerChangesNoPixelAndLeavesOnceDrawn)
{
    ComposingFeedFixture fixture;
    ASSERT_TRUE(fixture.ready);
    auto &controller = *fixture.controller;
    const std::shared_ptr<ShownColourRecorder> &recorder = fixture.recorder;
    const auto syphon = controller.sampleBufferProcessingSyphon();
    int captured = 0;
    // A tick composing a new capture of one colour.
    auto tick = [&] {
        bool pass = true;
        syphon(kTrackNameScreenInput, feedSolidPicture(5, plat::MediaTime::make(10000 + captured++ * 100, 1000)), &pass,
               *recorder);
        controller.drawFrame(true);
    };
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            tick();
            return fixture.live->scene()->pboOutputPrimed();
        },
        30000));
    tick();
    tick();
    const std::vector<std::uint8_t> without = latestComposedBytes(fixture.live);
    ASSERT_FALSE(without.empty());

    fixture.preset->setAnimateMouseClicks(false);
    EXPECT_FALSE(
        RecordingOSGHelper::primeClickMarkerDrawing(*fixture.preset, fixture.live->scene(), fixture.live->project()))
        << "no primer where no click is animated";
    fixture.preset->setAnimateMouseClicks(true);
    ASSERT_TRUE(
        RecordingOSGHelper::primeClickMarkerDrawing(*fixture.preset, fixture.live->scene(), fixture.live->project()));
    EXPECT_EQ(feedNodeCount(fixture.live, RecordingOSGHelper::kClickPrimerName), 3) << "transform, geode, quad";
    EXPECT_EQ(feedMarkerCount(fixture.live), 0) << "the primer is no click marker";
    tick(); // draws the primer, which then leaves
    EXPECT_EQ(feedNodeCount(fixture.live, RecordingOSGHelper::kClickPrimerName), 0);
    tick(); // reads the picture with the primer back
    EXPECT_EQ(latestComposedBytes(fixture.live), without) << "the primer's draw changed the composed picture";
}

// The key-press label's first pictures (its first upload, an update after a
// key changes it) are prepared before the recording starts: a primer draws
// pictures of the label's size through the label's own state and draw
// callback, so faint that the canvas keeps every byte. The label is not
// touched, and the primer leaves once it drew both ways.
TEST(LiveFrameFeed, ALabelPrimerDrawsTheLabelsOwnWayLeavingEveryPixelAndLeaves)
{
    ComposingFeedFixture fixture;
    ASSERT_TRUE(fixture.ready);
    fixture.preset->setVisualiseKeyPresses(true);
    ASSERT_TRUE(fixture.live->updateKeypressSegment());
    const auto project = fixture.live->project();
    const auto scene = fixture.live->scene();
    std::shared_ptr<OSGImageMediaItem> keys;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const auto segment = project->lookupSegmentWithName(kKelvaneSegmentKeys);
            keys = segment ? std::dynamic_pointer_cast<OSGImageMediaItem>(scene->findOSGMediaItemForSegment(segment))
                           : nullptr;
            return keys != nullptr;
        },
        10000));
    const auto *sampling = dynamic_cast<const TexelAlignedSampling *>(
        keys->visibleObject()->getDrawable(0)->getDrawCallback());
    ASSERT_TRUE(sampling);
    ASSERT_TRUE(fixture.startPrimedRecording());
    auto tick = [&] {
        fixture.capture(5);
        fixture.controller->drawFrame(true);
    };
    tick();
    tick();
    const std::vector<std::uint8_t> without = latestComposedBytes(fixture.live);
    ASSERT_FALSE(without.empty());
    const osg::Image *labelPicture = keys->getImagePtr();
    ASSERT_TRUE(labelPicture);
    const unsigned int labelChanges = labelPicture->getModifiedCount();
    const unsigned long nearestBefore = sampling->nearestDraws();
    EXPECT_GT(sampling->clearDrawsLeftOut(), 0u) << "the label is clear before a key is pressed";

    fixture.preset->setVisualiseKeyPresses(false);
    EXPECT_FALSE(RecordingOSGHelper::primeLabelDrawing(*fixture.preset, scene, project))
        << "no primer where no label is shown";
    fixture.preset->setVisualiseKeyPresses(true);
    ASSERT_TRUE(RecordingOSGHelper::primeLabelDrawing(*fixture.preset, scene, project));
    EXPECT_EQ(feedNodeCount(fixture.live, RecordingOSGHelper::kLabelPrimerName), 2) << "geode and quad";
    for (int i = 0; i < 6 && feedNodeCount(fixture.live, RecordingOSGHelper::kLabelPrimerName) > 0; ++i)
        tick();
    EXPECT_EQ(feedNodeCount(fixture.live, RecordingOSGHelper::kLabelPrimerName), 0) << "the primer left";
    // A first upload, then an update: each time through the label's own
    // callback, texel for pixel as the label lies on the canvas.
    EXPECT_GE(sampling->nearestDraws(), nearestBefore + 2);
    EXPECT_EQ(keys->getImagePtr(), labelPicture);
    EXPECT_EQ(labelPicture->getModifiedCount(), labelChanges) << "the label's picture is not touched";
    tick(); // reads the picture drawn after the primer back
    EXPECT_EQ(latestComposedBytes(fixture.live), without) << "the primer's draws changed the composed picture";
}

TEST(LiveFrameFeed, TappedEventsDrawOnlyTheOverlaysThePresetAsksFor)
{
    LiveFeedFixture fixture(false);
    ASSERT_TRUE(fixture.live);
    ASSERT_TRUE(vktest::waitUntil([&] { return fixture.live->screenMediaItem() != nullptr; }, 5000));
    auto label = std::dynamic_pointer_cast<TextSegment>(
        fixture.live->project()->lookupSegmentWithName(kKelvaneSegmentMouseClickLabel));
    ASSERT_TRUE(label);
    auto &preset = *fixture.preset;
    preset.setAnimateMouseClicks(false);
    preset.setShowMouseClickName(true);
    preset.setShowMouseClickModifiers(false);
    preset.setShowMouseClickCount(false);
    preset.setShowKeypressesNearMouse(true);

    fixture.controller->handleRealtimeEvent(feedEvent(plat::InputEventType::LeftMouseDown));
    EXPECT_EQ(label->text(), QStringLiteral("Left click"));
    EXPECT_EQ(feedMarkerCount(fixture.live), 0) << "no marker while click animation is off";

    preset.setAnimateMouseClicks(true);
    fixture.controller->handleRealtimeEvent(feedEvent(plat::InputEventType::RightMouseDown));
    EXPECT_EQ(label->text(), QStringLiteral("Right click"));
    EXPECT_EQ(feedMarkerCount(fixture.live), 1);

    plat::InputEvent key = feedEvent(plat::InputEventType::KeyDown);
    key.keyCode = 0; // "a"
    key.charactersIgnoringModifiers = QStringLiteral("a");
    key.isARepeat = true;
    fixture.controller->handleRealtimeEvent(key);
    EXPECT_EQ(label->text(), QStringLiteral("Right click")) << "an auto-repeat does not rewrite the label";
    key.isARepeat = false;
    fixture.controller->handleRealtimeEvent(key);
    EXPECT_EQ(label->text(), QStringLiteral("A"));

    // Paused, or capturing no display: nothing is drawn.
    fixture.controller->setRecordingStatus(RecordingController::kRecordingStatusPaused);
    fixture.controller->handleRealtimeEvent(feedEvent(plat::InputEventType::LeftMouseDown));
    fixture.controller->setRecordingStatus(RecordingController::kRecordingStatusIdle);
    preset.setCaptureFromDisplay(false);
    fixture.controller->handleRealtimeEvent(feedEvent(plat::InputEventType::LeftMouseDown));
    EXPECT_EQ(label->text(), QStringLiteral("A"));
    EXPECT_EQ(feedMarkerCount(fixture.live), 1);
}

} // namespace
