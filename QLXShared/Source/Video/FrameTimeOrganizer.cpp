#include "QLXShared/Source/Video/FrameTimeOrganizer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/HostTime.h"
#include "QLXShared/Source/Video/FrameTimeOrganizerFrame.h"

#include "Platform/Media/MediaTime.h"

#include <cmath>

namespace {

// The frame rates whose movie time scale is the broadcast one.
constexpr std::int64_t kFilmRateHundredths[] = {2397, 2398};
constexpr std::int64_t kNtscRateHundredths = 2997;
constexpr std::uint64_t kFilmTimeScale = 23976;
constexpr std::uint64_t kFilmFrameDuration = 1000;
constexpr std::uint64_t kNtscTimeScale = 30000;
constexpr std::uint64_t kNtscFrameDuration = 1001;

} // namespace

FrameTimeOrganizer::FrameTimeOrganizer(float fps)
    : m_fps(fps)
    , m_timeScale(std::uint64_t(100.0 * m_fps))
    , m_captureDifferenceAverage(std::make_shared<MovingAverage>())
{
    // Host ticks convert through the host clock's rate, known once it has been read.
    qlx_useconds();
    m_captureDifferenceAverage->setWindowSize(int(5.0 * m_fps));
    resetFrameDuration();
}

FrameTimeOrganizer::~FrameTimeOrganizer() = default;

void FrameTimeOrganizer::resetFrameDuration()
{
    m_frameDuration = std::uint64_t(double(m_timeScale) / m_fps);
    const double hundredths = 100.0 * m_fps;
    const auto whole = std::int64_t(hundredths);
    if (whole == kFilmRateHundredths[0] || whole == kFilmRateHundredths[1]) {
        m_timeScale = kFilmTimeScale;
        m_frameDuration = kFilmFrameDuration;
    } else if (float(hundredths) == float(kNtscRateHundredths) || whole == kNtscRateHundredths) {
        m_timeScale = kNtscTimeScale;
        m_frameDuration = kNtscFrameDuration;
    }
    m_qa1447frameDuration = m_frameDuration;
}

void FrameTimeOrganizer::setFrameDurationToSingleFrame() { m_frameDuration = m_qa1447frameDuration; }

void FrameTimeOrganizer::setQuantizingThreshold(float threshold)
{
    if (std::isnan(threshold))
        threshold = 0;
    m_quantizingThreshold = std::min(1.0f, std::max(0.0f, threshold));
}

std::uint32_t FrameTimeOrganizer::frameDurationTakingIntoAccountSteps() const
{
    return std::uint32_t(m_frameDuration) * m_numberOfFrameDurationSteps;
}

float FrameTimeOrganizer::timeInSeconds(std::int64_t movieTime) const
{
    return float(double(movieTime) / double(m_timeScale));
}

std::int64_t FrameTimeOrganizer::qlxUSecondsToTimescale(std::uint64_t hostTicks) const
{
    const plat::MediaTime host = plat::MediaTime::make(std::int64_t(hostTicks), std::int32_t(QLX_USECONDS_TIMESCALE));
    return host.convertScale(std::int32_t(m_timeScale), plat::MediaTime::RoundingMethod::QuickTime).value();
}

std::int64_t FrameTimeOrganizer::differenceBetweenCaptureAndTimestamp(const FrameTimeOrganizerFrame &frame) const
{
    if (frame.captureTime() == 0)
        return 0;
    return qlxUSecondsToTimescale(std::uint64_t(frame.timeStamp())) - qlxUSecondsToTimescale(frame.captureTime());
}

std::int64_t FrameTimeOrganizer::quantizeTime(std::int64_t movieTime) const
{
    const double step = double(m_frameDuration);
    if (step <= 0)
        return movieTime;
    const double t = double(movieTime);
    return std::int64_t(t >= 0 ? step * std::floor(t / step) : step * std::ceil(t / step));
}

void FrameTimeOrganizer::fixOriginIfNeeded(std::int64_t firstFrameTime)
{
    if (m_organizerFinishedPrerollingAt != 0)
        return;
    if (m_videoRecordingStartedAt == 0) {
        m_organizerFinishedPrerollingAt = firstFrameTime;
        return;
    }
    const std::int64_t start = qlxUSecondsToTimescale(m_videoRecordingStartedAt);
    if (start < firstFrameTime) {
        m_organizerFinishedPrerollingAt = start;
        return;
    }
    m_organizerFinishedPrerollingAt = firstFrameTime;
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                 "Organizer videoRecordingStartedAt set to be after the first frame. Ignored.");
}

bool FrameTimeOrganizer::receiveFrame(const FrameTimeOrganizerFrame *frame, QString *reason)
{
    if (!frame) {
        if (reason)
            *reason = QStringLiteral("Frame is nil");
        return false;
    }
    m_nextFrameTimeMoved = false;
    m_numberOfFrameDurationSteps = 0;
    resetFrameDuration();
    if (m_prerolling)
        return false;

    std::int64_t frameTime = qlxUSecondsToTimescale(m_useCaptureTimeOnly ? frame->captureTime()
                                                                         : std::uint64_t(frame->timeStamp()));
    fixOriginIfNeeded(frameTime);
    if (frame->captureTime() != 0) {
        const std::int64_t difference = differenceBetweenCaptureAndTimestamp(*frame);
        m_captureDifferenceAverage->add(double(difference));
        if (m_adjustForCaptureTimeEnabled && !m_useCaptureTimeOnly)
            frameTime += difference;
    }
    const std::int64_t movieTime = frameTime - m_organizerFinishedPrerollingAt;
    const bool kept = m_quantizingEnabled ? receiveFrameAndQuantize(*frame, movieTime)
                                          : receiveFrameRelaxed(*frame, movieTime, reason);
    if (!kept)
        return false;
    rememberPlacement();
    return true;
}

void FrameTimeOrganizer::rememberPlacement()
{
    m_previousNextFrameTime = m_nextFrameTime;
    m_previousFrameDuration = m_frameDuration;
    m_previousNumberOfSteps = m_numberOfFrameDurationSteps;
    if (m_numberOfFrameDurationSteps == 0)
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "ErroR");
}

bool FrameTimeOrganizer::receiveFrameAndQuantize(const FrameTimeOrganizerFrame &frame,
                                                 std::int64_t frameTimeInMovieTimeScale)
{
    const float snapped = float(frameTimeInMovieTimeScale) + float(m_frameDuration) * m_quantizingThreshold;
    const std::int64_t quantized = quantizeTime(std::int64_t(snapped));
    m_nextFrameTime = quantized;
    if (!m_haveProcessedFirstFrame) {
        m_frameDuration = m_qa1447frameDuration;
        const bool kept = adjustFrameDurationToTakeIntoAccountCaptureTimeDifference(frame, m_nextFrameTime);
        if (kept) {
            m_nextFrameTimeMoved = true;
            m_haveProcessedFirstFrame = true;
        }
        return kept;
    }
    const std::uint64_t previousSteps = m_previousNumberOfSteps == 0 ? 1 : m_previousNumberOfSteps;
    std::int64_t expected = m_previousNextFrameTime + std::int64_t(m_previousFrameDuration * previousSteps);
    if (quantized < expected)
        return false;
    m_frameDuration = m_qa1447frameDuration;
    m_nextFrameTime = expected;
    m_numberOfFrameDurationSteps = 0;
    const auto step = std::int64_t(m_frameDuration);
    if (step > 0) {
        for (; expected < quantized + step; expected += step)
            ++m_numberOfFrameDurationSteps;
    }
    m_nextFrameTimeMoved = m_numberOfFrameDurationSteps != 0;
    return true;
}

bool FrameTimeOrganizer::receiveFrameRelaxed(const FrameTimeOrganizerFrame &frame,
                                             std::int64_t frameTimeInMovieTimeScale, QString *reason)
{
    if (!m_haveProcessedFirstFrame) {
        m_frameDuration = m_qa1447frameDuration;
        m_numberOfFrameDurationSteps = 1;
        m_nextFrameTimeMoved = true;
        m_nextFrameTime = frameTimeInMovieTimeScale;
        const bool kept = adjustFrameDurationToTakeIntoAccountCaptureTimeDifference(frame, m_nextFrameTime);
        if (kept)
            m_haveProcessedFirstFrame = true;
        return kept;
    }
    if (m_previousNextFrameTime >= frameTimeInMovieTimeScale) {
        if (reason)
            *reason = QStringLiteral("Frame landed before the previous frames start time");
        return false;
    }
    if (m_durationsAreImportant) {
        m_nextFrameTime = m_previousNextFrameTime + std::int64_t(m_previousFrameDuration);
        if (m_nextFrameTime >= frameTimeInMovieTimeScale) {
            if (reason)
                *reason = QStringLiteral("Frame landed between previous frame and it's duration");
            return false;
        }
        m_frameDuration = std::uint64_t(frameTimeInMovieTimeScale - m_nextFrameTime);
    } else {
        m_nextFrameTime = frameTimeInMovieTimeScale;
    }
    m_nextFrameTimeMoved = true;
    m_numberOfFrameDurationSteps = 1;
    return true;
}

// The first frame always starts at movie time 0.
bool FrameTimeOrganizer::adjustFrameDurationToTakeIntoAccountCaptureTimeDifference(const FrameTimeOrganizerFrame &,
                                                                                   std::int64_t)
{
    if (m_quantizingEnabled) {
        if (m_nextFrameTime < 0) {
            m_nextFrameTime = 0;
            m_numberOfFrameDurationSteps = 0;
            return false;
        }
        if (m_nextFrameTime == 0) {
            m_numberOfFrameDurationSteps = 1;
            return true;
        }
        const auto step = std::int64_t(m_frameDuration);
        if (step > 0) {
            for (; m_nextFrameTime >= 0; m_nextFrameTime -= step)
                ++m_numberOfFrameDurationSteps;
        }
        m_nextFrameTime = 0;
        return true;
    }
    if (m_nextFrameTime < 0) {
        const auto overshoot = std::uint64_t(-m_nextFrameTime);
        m_nextFrameTime = 0;
        if (overshoot > m_frameDuration)
            return false;
        m_frameDuration -= overshoot;
    } else if (m_nextFrameTime > 0) {
        m_frameDuration += std::uint64_t(m_nextFrameTime);
        m_nextFrameTime = 0;
    }
    return true;
}
