// The recording controller's drawing timer and frame feed: the timer that
// draws the live scene (1/30 s for the preview, the preset's capture frame
// duration for a recording; at the grab's period it ticks half a period after
// each grab), the per-buffer hook that routes captured media by track, and
// the microphone graph's encoding tap.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/AudioPlaythroughController.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"

#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"

#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kDrawingTimerName = QStringLiteral("com.qlx.kelvane.pudding");
constexpr float kPreviewDrawInterval = 1.0f / 30.0f;
constexpr double kUnprimedDrawIntervalCap = 0.2;

constexpr quint32 kRenderPostRender = 0x8;
constexpr quint32 kRenderOutputIsSilence = 0x10;
constexpr quint32 kRenderPostRenderError = 0x100;

// The encoding tap's runs of failed and of silent renders: each run is
// logged when it starts (a graph that keeps failing would otherwise log
// every cycle), a run of failures once more when it ends. One tap's calls
// come one after the other (the microphone graph's tap queue).
struct EncodingTapRuns
{
    std::uint64_t failedRenders = 0;
    bool silent = false;
    // Where the next block's sample time should start; a later one means
    // sound was lost on the way, and the block keeps its place after it.
    double nextSampleTime = -1;
    // The microphone graph's input losses as the block before saw them.
    std::optional<QLXAudioEngine::InputLosses> inputLosses;
};

} // namespace

plat::MediaTime RecordingController::getCurrentCMTime() const
{
    const auto now = plat::HostClock::now();
    return plat::MediaTime::make(std::int64_t(now), std::int32_t(plat::HostClock::kTicksPerSecond))
        .convertScale(1000, plat::MediaTime::RoundingMethod::QuickTime);
}

QString RecordingController::describeRenderActionFlags(quint32 flags)
{
    static const std::pair<quint32, const char *> kNames[] = {
        {0x4, "kAudioUnitRenderAction_PreRender"},         {0x8, "kAudioUnitRenderAction_PostRender"},
        {0x10, "kAudioUnitRenderAction_OutputIsSilence"},  {0x20, "kAudioOfflineUnitRenderAction_Preflight"},
        {0x40, "kAudioOfflineUnitRenderAction_Render"},    {0x80, "kAudioOfflineUnitRenderAction_Complete"},
        {0x100, "kAudioUnitRenderAction_PostRenderError"}, {0x200, "kAudioUnitRenderAction_DoNotCheckRenderArgs"},
    };
    QStringList names;
    for (const auto &[bit, name] : kNames) {
        if (flags & bit)
            names << QString::fromLatin1(name);
    }
    return names.join(QLatin1Char(','));
}

// --- Drawing timer ----------------------------------------------------------------------

void RecordingController::setupDrawingTimer(bool offline)
{
    const auto preset = recordingPreset();
    const double frameDuration = preset ? preset->videoCaptureFrameDuration().seconds() : NAN;
    float interval = kPreviewDrawInterval;
    if (offline) {
        interval = float(std::isnan(frameDuration) ? kUnprimedDrawIntervalCap
                                                   : std::min(frameDuration, kUnprimedDrawIntervalCap));
        if (double(interval) != frameDuration)
            QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                         "Rendering will occur with interval %2.2fs until PBO is primed", double(interval));
    }
    if (const auto old = drawingTimer()) {
        old->cleanUp();
        setDrawingTimer(nullptr);
    }
    m_drawingTimerOnGrid.reset();
    m_drawingTickGridFiring = 0;
    std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    auto timer = QLXDispatchTimer::dispatchTimerWithName(
        kDrawingTimerName, [weakSelf, offline](const std::shared_ptr<QLXDispatchTimer> &firing) {
            const auto self = weakSelf.lock();
            if (!self || !firing)
                return;
            if (const auto &rate = self->drawRateAverage())
                rate->addValue(1.0);
            // Drawing happens on the main thread; the timer's queue waits for
            // it, so ticks never overlap a drawing. A tick of a timer that was
            // replaced or cleaned up meanwhile draws nothing.
            const std::weak_ptr<QLXDispatchTimer> weakTimer = firing;
            try {
                plat::DispatchQueue::main()->sync([weakSelf, weakTimer, offline] {
                    const auto owner = weakSelf.lock();
                    const auto timer = weakTimer.lock();
                    if (!owner || !timer || owner->drawingTimer() != timer)
                        return;
                    if (const auto live = owner->recordingSceneAndProject())
                        live->updateTimestampValue();
                    owner->drawFrame(offline);
                    owner->keepDrawingTickOnGrabGrid(plat::HostClock::now());
                });
            } catch (const plat::DispatchQueue::UsageError &error) {
                // The program is ending: its main loop is gone, and nothing
                // is drawn any more.
                if (error.name() != QStringLiteral("DispatchMainLoopGone"))
                    throw;
            }
        });
    setDrawingTimer(timer);
    timer->start();
    QLXLogInArea(kLoggingCapture, kQLXLogFlagInfo, kQLXLogAsync, "Setting up drawing at: %.2ffps", 1.0 / interval);
    timer->setInterval(interval);
}

void RecordingController::keepDrawingTickOnGrabGrid(plat::HostClock::Ticks now)
{
    const std::shared_ptr<QLXDispatchTimer> timer = drawingTimer();
    if (!timer)
        return;
    CaptureGridTicks grid;
    {
        std::lock_guard lock(m_liveFrameMutex);
        grid = m_grabGrid;
    }
    const float interval = timer->interval();
    const plat::HostClock::Ticks period = plat::HostClock::fromSeconds(double(interval));
    // A timer slower or faster than the grab (a slow recording before its
    // read-back is primed, the preview of another rate) keeps its pace.
    if (!grid.matchesPeriod(period))
        return;
    if (m_drawingTimerOnGrid.lock() == timer && grid.isTickOnGrid(m_drawingTickGridFiring, period))
        return;
    const plat::HostClock::Ticks firing = grid.nextTickAfter(now);
    timer->setInterval(interval, firing);
    m_drawingTimerOnGrid = timer;
    m_drawingTickGridFiring = firing;
}

std::shared_ptr<const QLXAudioStreamBasicDescription> RecordingController::formatForEncoder() const
{
    return m_audioSetup ? m_audioSetup->formatForEncoder() : nullptr;
}

void RecordingController::setFormatForEncoder(std::shared_ptr<const QLXAudioStreamBasicDescription> format)
{
    if (m_audioSetup)
        m_audioSetup->setFormatForEncoder(std::move(format));
}

void RecordingController::drawFrame(bool force, bool lateCapture)
{
    const auto live = recordingSceneAndProject();
    const auto scene = live ? live->scene() : nullptr;
    if (!scene)
        return;
    const bool wasPrimed = scene->pboOutputPrimed();
    // The live screen item asks this controller about the pointer (its
    // factory knows only the application's shared controller).
    if (const auto screen = live->screenMediaItem()) {
        const std::shared_ptr<MouseCursorDataSource> source = liveCursorDataSource();
        if (screen->mouseCursorDataSource() != source)
            screen->setMouseCursorDataSource(source);
    }

    // The pictures captured since the last tick are painted now, so this
    // tick composes the newest ones and names their captured time: their
    // queued hand-overs may not have run yet, and a picture composed from an
    // older capture must not carry a newer time.
    RecordingOSGHelper::PendingFrameList pending;
    plat::MediaTime captured;
    quint64 capturedSinceDrawing = 0;
    bool unchanged = false;
    {
        // A recording's tick without a newer capture would compose a picture
        // that is never written (its time is not newer than the last one):
        // nothing is drawn. A grab that came late (after the tick, half a
        // period after the grid) is then drawn as it comes, not with the
        // next grab at the next tick, which would leave it out of the movie.
        const bool writing = force && wasPrimed && canSendFramesToEncoder();
        std::lock_guard lock(m_liveFrameMutex);
        // A late capture's drawing after the recording stopped writing.
        if (lateCapture && !writing)
            return;
        pending = RecordingOSGHelper::takePendingFrames();
        captured = lastBufferPresentationTime();
        capturedSinceDrawing = m_capturedSinceDrawing;
        unchanged = writing && captured.isValid() && m_lastDrawnCaptureTime.isValid()
                    && captured <= m_lastDrawnCaptureTime && pending.empty();
        // A late capture a tick drew meanwhile: nothing is left to draw.
        if (lateCapture && unchanged)
            return;
        if (!lateCapture)
            m_tickWaitsForCapture = unchanged;
    }
    if (unchanged) {
        ++m_unchangedTicksSkipped;
        return;
    }
    RecordingOSGHelper::paintFrames(pending);
    {
        std::lock_guard lock(m_liveFrameMutex);
        m_capturedSinceDrawing -= std::min(m_capturedSinceDrawing, capturedSinceDrawing);
    }
    if (capturedSinceDrawing > 1)
        m_capturedFramesNotDrawn += capturedSinceDrawing - 1;
    m_lastDrawnCaptureTime = captured;

    // The render time names the tick, so the picture read back later (one
    // frame behind) carries the captured time this tick composed.
    const double renderTime = plat::HostClock::toSeconds(plat::HostClock::now());
    m_composedTickTimes[renderTime] = captured;
    while (m_composedTickTimes.size() > 16)
        m_composedTickTimes.erase(m_composedTickTimes.begin());

    const auto started = plat::HostClock::now();
    plat::ErrorPtr renderError;
    scene->renderRightNowAtTime(renderTime, &renderError);
    if (const auto &average = osgDrawTimeAverage())
        average->add(plat::HostClock::toSeconds(plat::HostClock::now() - started));

    if (!wasPrimed && force && scene->pboOutputPrimed()) {
        const auto preset = recordingPreset();
        const double frameDuration = preset ? preset->videoCaptureFrameDuration().seconds() : NAN;
        if (frameDuration > 0) {
            QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                         "Readjusting draw time to %.2ffps now that the render PBO is primed", 1.0 / frameDuration);
            if (const auto &timer = drawingTimer()) {
                timer->setInterval(float(frameDuration));
                // The new interval starts from now: the next tick finds
                // the grab's grid again.
                m_drawingTimerOnGrid.reset();
                m_drawingTickGridFiring = 0;
            }
        }
        setCanSendFramesToEncoder(true);
    }
    scene->expireRealtimeObjectsFromOSGGraph();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!averageReportingTimer().isValid() || averageReportingTimer().msecsTo(now) > 1000) {
        const auto average = [](const auto &value) { return value ? value->average() : 0.0; };
        QLXLogInArea(kLoggingCapture, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Incoming rate: %.2f, Draw time: %dms, Draw rate: %.2f, Buff Creation: %dms, Encoding rate: %.2f",
                     average(incomingFrameRateAverage()), int(average(osgDrawTimeAverage()) * 1000),
                     average(drawRateAverage()), int(average(bufferCreationFromOSGAverage()) * 1000),
                     average(encodingRateAverage()));
        setAverageReportingTimer(now);
    }
}

void RecordingController::drawLateCapture()
{
    std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    // Drawn on the main thread like a tick; a recording that stopped
    // writing meanwhile draws nothing (drawFrame checks).
    plat::DispatchQueue::main()->async([weakSelf] {
        const auto owner = weakSelf.lock();
        if (!owner)
            return;
        if (const auto live = owner->recordingSceneAndProject())
            live->updateTimestampValue();
        owner->drawFrame(true, true);
    });
}

void RecordingController::takeCapturedFrame(const QString &trackName, const plat::SampleBufferPtr &buffer)
{
    bool drawNow = false;
    {
        std::lock_guard lock(m_liveFrameMutex);
        drawNow = receiveFrame(trackName, buffer);
    }
    if (drawNow)
        drawLateCapture();
}

// --- Last frames of iOS devices -----------------------------------------------------------

plat::SampleBufferPtr RecordingController::lastFrameForIOSDevice(const QString &deviceID) const
{
    return lastIOSDeviceFrame(deviceID);
}

void RecordingController::setLastFrameForIOSDevice(const plat::SampleBufferPtr &frame, const QString &deviceID)
{
    setLastIOSDeviceFrame(deviceID, frame);
}

// --- Sample-buffer syphon -------------------------------------------------------------------

RecordingController::SampleBufferSyphon RecordingController::sampleBufferProcessingSyphon()
{
    std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    return [weakSelf](const QString &trackName, const plat::SampleBufferPtr &buffer, bool *passToWriter,
                      BufferSyphonFeeder &feeder) {
        const auto self = weakSelf.lock();
        if (!self || !buffer)
            return;
        if (self->encodingFeeder().get() != &feeder) {
            if (auto *capture = dynamic_cast<AbstractCaptureImpl *>(&feeder)) {
                if (auto feederPtr = std::dynamic_pointer_cast<BufferSyphonFeeder>(capture->shared_from_this()))
                    self->setEncodingFeeder(feederPtr);
            }
        }
        if (trackName == kTrackNameMicrophone) {
            if (passToWriter)
                *passToWriter = false;
            if (!self->firstMicrophoneSyphonTime().isValid())
                self->setFirstMicrophoneSyphonTime(buffer->presentationTimeStamp());
            const auto graph = self->audioInputDevicePlaythroughController();
            plat::ErrorPtr error;
            if (!graph || !graph->enqueueBuffer(buffer, &error)) {
                QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                             "Could not enqueue the sample buffer to the audio engine. %@", error);
                // The unprocessed sound is better than none.
                if (passToWriter)
                    *passToWriter = true;
            }
            return;
        }
        if (trackName == kTrackNameScreenInput || trackName == kTrackNameCamera || trackName == kTrackNameiOSVideo) {
            // Captured pictures reach the movie only through the live scene.
            if (passToWriter)
                *passToWriter = false;
            self->takeCapturedFrame(trackName, buffer);
        }
    };
}

// --- Encoding tap -------------------------------------------------------------------------

QLXAudioEngineNode::AudioTap RecordingController::audioBufferEncodingTap()
{
    std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    const auto runs = std::make_shared<EncodingTapRuns>();
    return [weakSelf, runs](QLXAudioEngineNode *node, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &time,
                            quint32 /*bus*/, quint32 frames, plat::AudioPlaneList *data) {
        const quint32 action = flags ? *flags : 0;
        if (!(action & kRenderPostRender))
            return;
        if (action & kRenderPostRenderError) {
            if (runs->failedRenders++ == 0 && node)
                QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                             "Got a post render error on AU %@. Code: %d", node->className(), node->lastRenderError());
            return;
        }
        if (runs->failedRenders > 0) {
            QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "The encoding tap renders again after %llu failed renders",
                         static_cast<unsigned long long>(runs->failedRenders));
            runs->failedRenders = 0;
        }
        const bool silent = action & kRenderOutputIsSilence;
        if (silent && !runs->silent)
            QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Should append empty!");
        runs->silent = silent;
        const auto self = weakSelf.lock();
        if (!self || frames == 0 || !data)
            return;
        // Sound the graph lost before its tap since the block before (in the
        // order the blocks come, so counted for the recording this block is
        // part of, if any).
        QLXAudioEngine::InputLosses lost;
        if (const auto graph = self->audioInputDevicePlaythroughController()) {
            const QLXAudioEngine::InputLosses now = graph->engine()->inputLosses();
            if (runs->inputLosses) {
                lost.behindSkips = now.behindSkips - runs->inputLosses->behindSkips;
                lost.behindFrames = now.behindFrames - runs->inputLosses->behindFrames;
                lost.leftOutBlocks = now.leftOutBlocks - runs->inputLosses->leftOutBlocks;
                lost.leftOutFrames = now.leftOutFrames - runs->inputLosses->leftOutFrames;
            }
            runs->inputLosses = now;
        }
        const auto preset = self->recordingPreset();
        if (!preset || !preset->recordAudioInputDevice())
            return;
        const plat::MediaTime first = self->firstMicrophoneSyphonTime();
        const auto feeder = self->encodingFeeder();
        // The graph's encoding format as the audio set-up last made it (set
        // once, before this tap is installed; the format is read atomically).
        const std::shared_ptr<const QLXAudioStreamBasicDescription> format = self->formatForEncoder();
        if (!first.isValid() || !feeder || !format)
            return;
        plat::MediaTime increment = self->microphoneSyphonTimeIncrement();
        if (!increment.isValid()) {
            increment = plat::MediaTime::zero();
            self->setMicrophoneSyphonTimeIncrement(increment);
        }
        // One buffer per channel (non-interleaved); any other list is skipped.
        if (data->count() != format->channels())
            return;
        // A block that carries captured sound is placed at that sound's own
        // capture time (the graph skips what it dropped after a late render
        // cycle, so later sound never moves earlier); one that does not
        // follows the block before it, after any frames lost between them.
        const std::int32_t rate = std::int32_t(format->rate());
        if (time.hostTime == 0 && runs->nextSampleTime >= 0 && time.sampleTime > runs->nextSampleTime)
            increment = increment + plat::MediaTime::make(std::llround(time.sampleTime - runs->nextSampleTime), rate);
        runs->nextSampleTime = time.sampleTime + double(frames);
        const plat::MediaTime at = time.hostTime != 0 ? plat::captureHostTime(time.hostTime) : first + increment;
        plat::ErrorPtr error;
        QLXAudioStreamBasicDescription description = *format;
        const auto sample = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(data, description, at, &error);
        if (!sample) {
            QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                         "Cannot create a new sample buffer for the processed audio, %@", error);
            return;
        }
        if (lost.behindSkips > 0)
            feeder->countLostBuffers(AudioPlaythroughController::kLossInputQueueBehind, kTrackNameMicrophone,
                                     lost.behindSkips);
        if (lost.leftOutBlocks > 0)
            feeder->countLostBuffers(AudioPlaythroughController::kLossInputBlockTooLong, kTrackNameMicrophone,
                                     lost.leftOutBlocks);
        if (lost.behindFrames > 0 || lost.leftOutFrames > 0)
            QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                         "The microphone graph lost %llu frames of captured sound before its tap (%@)",
                         static_cast<unsigned long long>(lost.behindFrames + lost.leftOutFrames),
                         lost.behindFrames > 0 ? AudioPlaythroughController::kLossInputQueueBehind
                                               : AudioPlaythroughController::kLossInputBlockTooLong);
        feeder->feedSampleBufferToWriter(kTrackNameMicrophone, sample);
        self->setMicrophoneSyphonTimeIncrement(at - first + plat::MediaTime::make(std::int64_t(frames), rate));
    };
}
