#pragma once
// The link between one input and one output of a session, of one media
// type, with its enabled flag and, for sound, the level of every channel
// (average power and held peak in decibels, measured by us over the buffers
// that pass, at least kLevelWindowSeconds of sound at a time; -inf without
// sound).
//
// Every buffer the capture layer loses on its way along the connection is
// counted by cause (the microphone's ring overrun, a full delivery queue, a
// movie-file output's full writer queue), in buffers and in sound frames.
//
// Threads: the enabled flag and the levels are guarded by the connection's
// mutex (a leaf); any thread. Levels are updated on the delivering thread.
// The loss counters are atomics (any thread, never a lock).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureInput.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/SampleBuffer.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureOutput;

struct PLAT_CAPTURE_EXPORT CaptureAudioChannelLevel
{
    float averagePowerLevel = -std::numeric_limits<float>::infinity(); // dB of the last window's mean square
    float peakHoldLevel = -std::numeric_limits<float>::infinity(); // dB of the highest peak, held 1 s
};

// Why the capture layer lost a buffer.
enum class CaptureLossCause {
    MicrophoneOverrun, // the microphone's ring was overwritten before it was read
    DeliveryQueueFull, // the output's queue to its delegate was full
    MovieFileQueueFull, // the movie-file output's writer input refused the buffer
    MicrophoneGap, // the microphone's times jumped ahead: a gap of silence in its track
    MicrophoneStepBack, // the microphone's times stepped back: sound dropped at once
};
inline constexpr int kCaptureLossCauseCount = 5;

// "microphone overrun", "delivery queue full", "movie file queue full",
// "microphone gap", "microphone step back"
PLAT_CAPTURE_EXPORT QString captureLossCauseName(CaptureLossCause cause);

struct PLAT_CAPTURE_EXPORT CaptureLossCount
{
    std::uint64_t buffers = 0; // buffers (or overruns) lost
    std::uint64_t frames = 0; // sound frames in them (0 for pictures)
};

class PLAT_CAPTURE_EXPORT CaptureConnection
{
public:
    static constexpr double kPeakHoldSeconds = 1.0;
    // The shortest stretch of sound a level is measured over: a buffer of a
    // few frames alone says nothing of the sound's power, so short buffers
    // are measured together until they make up this much.
    static constexpr double kLevelWindowSeconds = 0.02;

    CaptureConnection(CaptureInputPtr input, std::weak_ptr<CaptureOutput> output, CaptureMediaType mediaType);

    const CaptureInputPtr &input() const { return m_input; }
    std::shared_ptr<CaptureOutput> output() const { return m_output.lock(); }
    CaptureMediaType mediaType() const { return m_mediaType; }
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isActive() const { return isEnabled(); }

    // One entry per channel of the latest measured window (empty for video
    // or before the first window of sound was complete).
    std::vector<CaptureAudioChannelLevel> audioChannels() const;
    // Measures an audio buffer (float32 interleaved) into the levels.
    void measure(const SampleBuffer &sample);

    // Losses on this connection since it was made (or since resetLosses()).
    CaptureLossCount losses(CaptureLossCause cause) const;
    bool hasLosses() const;
    // "microphone overrun: 2 buffers, 960 frames; ..." (empty without losses).
    QString lossSummary() const;
    void countLoss(CaptureLossCause cause, std::uint64_t buffers, std::uint64_t frames);
    void resetLosses();

private:
    const CaptureInputPtr m_input;
    const std::weak_ptr<CaptureOutput> m_output;
    const CaptureMediaType m_mediaType;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    bool m_enabled = true;
    std::vector<CaptureAudioChannelLevel> m_levels;
    std::vector<HostClock::Ticks> m_peakTimes;
    // The window being gathered: per channel sum of squares and peak, and
    // its length in frames.
    std::vector<double> m_windowSumOfSquares;
    std::vector<float> m_windowPeaks;
    std::int64_t m_windowFrames = 0;

    std::array<std::atomic<std::uint64_t>, kCaptureLossCauseCount> m_lostBuffers {};
    std::array<std::atomic<std::uint64_t>, kCaptureLossCauseCount> m_lostFrames {};
};

using CaptureConnectionPtr = std::shared_ptr<CaptureConnection>;

} // namespace plat
