// The recording controller's side of the live frame road: captured pictures
// go to the live scene's items, and after each redraw of a recording the
// composed picture is read back and handed to the writer.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/HostClock.h"

#include <cmath>
#include <utility>

namespace {

// Hears the live scene for the controller without keeping it alive.
class LiveSceneFeedbackForwarder final : public OSGProjectSceneFeedback
{
public:
    explicit LiveSceneFeedbackForwarder(std::weak_ptr<RecordingController> controller)
        : m_controller(std::move(controller))
    {}
    void osgProjectSceneRedrawCompleted() override
    {
        if (const auto controller = m_controller.lock())
            controller->osgProjectSceneRedrawCompleted();
    }
    void updatePlayheadPositionBasedONAVPlayerPositionChange() override
    {
        if (const auto controller = m_controller.lock())
            controller->updatePlayheadPositionBasedONAVPlayerPositionChange();
    }

private:
    std::weak_ptr<RecordingController> m_controller;
};

} // namespace

std::shared_ptr<OSGProjectSceneFeedback> RecordingController::liveSceneFeedback()
{
    if (!m_liveSceneFeedback)
        m_liveSceneFeedback = std::make_shared<LiveSceneFeedbackForwarder>(weak_from_this());
    return m_liveSceneFeedback;
}

bool RecordingController::receiveFrame(const QString &trackName, const plat::SampleBufferPtr &buffer)
{
    const auto live = recordingSceneAndProject();
    if (!live)
        return false;
    if (trackName == kTrackNameiOSVideo) {
        const auto preset = recordingPreset();
        if (const auto device = preset ? preset->selectedIOSDevice() : nullptr)
            setLastFrameForIOSDevice(buffer, device->uniqueID());
    }
    plat::MediaTime presentationTime = plat::MediaTime::invalid();
    const bool reachedScene = RecordingOSGHelper::sendSampleBufferToOSG(trackName, buffer, live->scene(),
                                                                        live->project(), &presentationTime);
    setLastBufferPresentationTime(presentationTime);
    bool drawNow = false;
    if (reachedScene && trackName != kTrackNameCamera) {
        ++m_capturedSinceDrawing;
        drawNow = std::exchange(m_tickWaitsForCapture, false);
    }
    // The screen's grabs stamp their grid (their duration is the grab's
    // period): the drawing tick follows it.
    if (reachedScene && trackName == kTrackNameScreenInput) {
        const plat::MediaTime period = buffer->duration();
        if (period.isNumeric() && period > plat::MediaTime::zero() && presentationTime.isNumeric())
            m_grabGrid.noteGrab(plat::HostClock::Ticks(presentationTime.convertScale(1000000000).value()),
                                plat::HostClock::fromSeconds(period.seconds()));
    }
    if (const auto &average = incomingFrameRateAverage())
        average->addValue(1.0);
    return drawNow;
}

void RecordingController::osgProjectSceneRedrawCompleted()
{
    if (const std::shared_ptr<PreviewWindow> window = m_previewWindow; window && window->osgProjectSceneRedrawCompleted)
        window->osgProjectSceneRedrawCompleted();
    if (!lastBufferPresentationTime().isValid())
        return;
    const auto live = recordingSceneAndProject();
    const auto scene = live ? live->scene() : nullptr;
    if (!scene)
        return;
    if (const auto &average = encodingRateAverage())
        average->addValue(1.0);
    // While the writer is set up the capture object holds what it is given
    // for it, so the pictures composed meanwhile are handed on too: the movie
    // starts with the recording, not with the writer's start answer.
    const bool writerStarting = m_writerStartRequested.isValid();
    if (!isRecording() && !writerStarting)
        return;
    if (!scene->pboOutputPrimed()) {
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                     "Skipped frame because the PBO output isn't primed yet");
        return;
    }
    if (!canSendFramesToEncoder()) {
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                     "Skipped frame because the canSendFramesToEncoder is false");
        return;
    }

    // The picture read back now was composed by an earlier tick (the read-back
    // runs one frame behind): it carries the captured time that tick drew.
    const auto controller = scene->osgViewController();
    const double renderTime = controller ? controller->currentTargetFrameTime() : NAN;
    const auto composed = m_composedTickTimes.find(renderTime);
    if (composed == m_composedTickTimes.end() || !composed->second.isValid())
        return;
    const plat::MediaTime stamp = composed->second;
    // Frames captured before the recording began are never written: the
    // recording begins when the capture object began setting its writer up
    // for this start (its movie's time zero), else at the start answer.
    plat::MediaTime begins = isRecording() ? recordingStartTimeInHostTime() : plat::MediaTime::invalid();
    if (const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl()) {
        const plat::MediaTime setup = capture->assetWriterSetupHostTime();
        if (setup.isValid() && m_writerStartRequested.isValid() && setup >= m_writerStartRequested)
            begins = setup;
    }
    if (!begins.isValid() || stamp <= begins)
        return;
    // A picture no newer than the last one written (the same tick read back
    // twice, or no new capture since) would repeat or go back in time.
    if (m_lastComposedFrameTime.isValid() && stamp <= m_lastComposedFrameTime) {
        ++m_composedFramesSkipped;
        return;
    }

    const auto started = plat::HostClock::now();
    plat::ErrorPtr error;
    const plat::PixelBufferPtr pixels = scene->createPixelBufferFromLatestFrame(true, &error);
    if (!pixels) {
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                     "Couldn't produce an output buffer for the scene: %@",
                     error ? error->localizedDescription() : QString());
        return;
    }
    if (const auto &average = bufferCreationFromOSGAverage())
        average->add(plat::HostClock::toSeconds(plat::HostClock::now() - started));

    plat::SampleBuffer::Timing timing;
    timing.duration = plat::MediaTime::invalid();
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    timing.presentationTimeStamp = stamp;
    const auto sample = QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(pixels, &timing, &error);
    if (!sample) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot wrap image buffer, %@", error);
        return;
    }
    const auto feeder = encodingFeeder();
    const auto preset = recordingPreset();
    if (!feeder || !preset)
        return;
    m_lastComposedFrameTime = stamp;
    ++m_composedFramesWritten;
    feeder->feedSampleBufferToWriter(preset->captureFromDisplay() ? kTrackNameScreenInput : kTrackNameiOSVideo, sample);
}

void RecordingController::toggleColourCorrection()
{
    const auto live = recordingSceneAndProject();
    const auto project = live ? live->project() : nullptr;
    const auto state = project ? project->uiState() : nullptr;
    if (!state)
        return;
    state->toggleColourCorrection();
    QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "Colour correction is now %@",
                 state->useColourCorrection() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}
