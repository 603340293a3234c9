#pragma once
// Turns the arrival times of captured video frames into movie times: for
// every frame it decides whether the frame is used, where it starts in the
// movie's time scale (100 x fps units per second, or the exact NTSC scales)
// and for how many frame durations it lasts, either snapping times to the
// frame grid (quantising) or following the arrival times (relaxed).
//
// The first frame after the preroll fixes the origin of movie time (or the
// recording's start, when one is given and lies before it).
//
// Threads: the queue that delivers the frames; not thread-safe. The moving
// average of capture delays has its own lock and may be read anywhere.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Utils/MovingAverage.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class FrameTimeOrganizerFrame;

class QLXSHARED_EXPORT FrameTimeOrganizer
{
public:
    // fps below 0.6 makes a capture-delay window under three frames, which
    // MovingAverage refuses: its plat::Exception "MovingAvg" passes out.
    explicit FrameTimeOrganizer(float fps);
    FrameTimeOrganizer() = delete;
    ~FrameTimeOrganizer();
    FrameTimeOrganizer(const FrameTimeOrganizer &) = delete;
    FrameTimeOrganizer &operator=(const FrameTimeOrganizer &) = delete;

    // Whether the frame is kept; `reason` (may be null) says why a relaxed
    // placement refused it, or that there was no frame.
    bool receiveFrame(const FrameTimeOrganizerFrame *frame, QString *reason = nullptr);

    std::int64_t quantizeTime(std::int64_t movieTime) const;
    std::int64_t qlxUSecondsToTimescale(std::uint64_t hostTicks) const;
    std::int64_t differenceBetweenCaptureAndTimestamp(const FrameTimeOrganizerFrame &frame) const;
    float timeInSeconds(std::int64_t movieTime) const;

    void resetFrameDuration();
    void setFrameDurationToSingleFrame();

    // The steps of receiveFrame, for callers that place frames themselves.
    bool receiveFrameRelaxed(const FrameTimeOrganizerFrame &frame, std::int64_t frameTimeInMovieTimeScale,
                             QString *reason = nullptr);
    bool receiveFrameAndQuantize(const FrameTimeOrganizerFrame &frame, std::int64_t frameTimeInMovieTimeScale);
    bool adjustFrameDurationToTakeIntoAccountCaptureTimeDifference(const FrameTimeOrganizerFrame &frame,
                                                                   std::int64_t frameTimeInMovieTimeScale);

    double fps() const { return m_fps; }
    void setFps(double fps) { m_fps = fps; }
    std::uint64_t timeScale() const { return m_timeScale; }
    void setTimeScale(std::uint64_t timeScale) { m_timeScale = timeScale; }
    std::uint64_t frameDuration() const { return m_frameDuration; }
    void setFrameDuration(std::uint64_t duration) { m_frameDuration = duration; }
    std::uint64_t qa1447frameDuration() const { return m_qa1447frameDuration; }
    void setQa1447frameDuration(std::uint64_t duration) { m_qa1447frameDuration = duration; }
    std::int64_t nextFrameTime() const { return m_nextFrameTime; }
    void setNextFrameTime(std::int64_t time) { m_nextFrameTime = time; }
    std::uint32_t numberOfFrameDurationSteps() const { return m_numberOfFrameDurationSteps; }
    void setNumberOfFrameDurationSteps(std::uint32_t steps) { m_numberOfFrameDurationSteps = steps; }
    bool nextFrameTimeMoved() const { return m_nextFrameTimeMoved; }
    void setNextFrameTimeMoved(bool moved) { m_nextFrameTimeMoved = moved; }
    std::int64_t previousNextFrameTime() const { return m_previousNextFrameTime; }
    void setPreviousNextFrameTime(std::int64_t time) { m_previousNextFrameTime = time; }
    std::uint64_t previousFrameDuration() const { return m_previousFrameDuration; }
    void setPreviousFrameDuration(std::uint64_t duration) { m_previousFrameDuration = duration; }
    std::uint64_t previousNumberOfSteps() const { return m_previousNumberOfSteps; }
    void setPreviousNumberOfSteps(std::uint64_t steps) { m_previousNumberOfSteps = steps; }
    bool quantizingEnabled() const { return m_quantizingEnabled; }
    void setQuantizingEnabled(bool enabled) { m_quantizingEnabled = enabled; }
    float quantizingThreshold() const { return m_quantizingThreshold; }
    // Clamped to [0, 1]; NaN gives 0.
    void setQuantizingThreshold(float threshold);
    bool adjustForCaptureTimeEnabled() const { return m_adjustForCaptureTimeEnabled; }
    void setAdjustForCaptureTimeEnabled(bool enabled) { m_adjustForCaptureTimeEnabled = enabled; }
    bool useCaptureTimeOnly() const { return m_useCaptureTimeOnly; }
    void setUseCaptureTimeOnly(bool only) { m_useCaptureTimeOnly = only; }
    bool durationsAreImportant() const { return m_durationsAreImportant; }
    void setDurationsAreImportant(bool important) { m_durationsAreImportant = important; }
    bool prerolling() const { return m_prerolling; }
    void setPrerolling(bool prerolling) { m_prerolling = prerolling; }
    std::uint64_t videoRecordingStartedAt() const { return m_videoRecordingStartedAt; }
    void setVideoRecordingStartedAt(std::uint64_t hostTicks) { m_videoRecordingStartedAt = hostTicks; }
    const std::shared_ptr<MovingAverage> &timeToCaptureTimeAvgDifferenceInMovieTimeScale() const
    {
        return m_captureDifferenceAverage;
    }
    void setTimeToCaptureTimeAvgDifferenceInMovieTimeScale(std::shared_ptr<MovingAverage> average)
    {
        m_captureDifferenceAverage = std::move(average);
    }
    // frameDuration x numberOfFrameDurationSteps, in 32-bit arithmetic.
    std::uint32_t frameDurationTakingIntoAccountSteps() const;

private:
    void fixOriginIfNeeded(std::int64_t firstFrameTime);
    void rememberPlacement();

    double m_fps = 0;
    std::uint64_t m_timeScale = 0;
    std::uint64_t m_frameDuration = 0;
    std::uint64_t m_qa1447frameDuration = 0;
    std::int64_t m_nextFrameTime = 0;
    std::uint32_t m_numberOfFrameDurationSteps = 0;
    bool m_nextFrameTimeMoved = false;
    std::int64_t m_previousNextFrameTime = 0;
    std::uint64_t m_previousFrameDuration = 0;
    std::uint64_t m_previousNumberOfSteps = 0;
    bool m_quantizingEnabled = true;
    float m_quantizingThreshold = 0.5f;
    bool m_adjustForCaptureTimeEnabled = false;
    bool m_useCaptureTimeOnly = false;
    bool m_durationsAreImportant = true;
    bool m_prerolling = false;
    std::uint64_t m_videoRecordingStartedAt = 0;
    std::shared_ptr<MovingAverage> m_captureDifferenceAverage;
    bool m_haveProcessedFirstFrame = false;
    std::int64_t m_organizerFinishedPrerollingAt = 0; // movie units; 0 = origin not set
};
