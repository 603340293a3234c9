#pragma once
// The link between one input and one output of a session, of one media
// type, with its enabled flag and, for sound, the level of every channel
// (average power and held peak in decibels, measured by us over the buffers
// that pass; -inf without sound).
//
// Threads: the enabled flag and the levels are guarded by the connection's
// mutex (a leaf); any thread. Levels are updated on the delivering thread.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureInput.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/SampleBuffer.h"

#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureOutput;

struct PLAT_CAPTURE_EXPORT CaptureAudioChannelLevel
{
    float averagePowerLevel = -std::numeric_limits<float>::infinity(); // dB of the last buffer's mean square
    float peakHoldLevel = -std::numeric_limits<float>::infinity(); // dB of the highest peak, held 1 s
};

// Mean square and peak of one channel of interleaved float samples, in
// decibels (10 log10 of the mean square, 20 log10 of the peak); -inf for
// silence or no samples.
PLAT_CAPTURE_EXPORT CaptureAudioChannelLevel measureAudioChannel(const float *interleaved, std::int64_t frames,
                                                                 int channels, int channel);

class PLAT_CAPTURE_EXPORT CaptureConnection
{
public:
    static constexpr double kPeakHoldSeconds = 1.0;

    CaptureConnection(CaptureInputPtr input, std::weak_ptr<CaptureOutput> output, CaptureMediaType mediaType);

    const CaptureInputPtr &input() const { return m_input; }
    std::shared_ptr<CaptureOutput> output() const { return m_output.lock(); }
    CaptureMediaType mediaType() const { return m_mediaType; }
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isActive() const { return isEnabled(); }

    // One entry per channel of the latest audio buffer (empty for video or
    // before any sound arrived).
    std::vector<CaptureAudioChannelLevel> audioChannels() const;
    // Measures an audio buffer (float32 interleaved) into the levels.
    void measure(const SampleBuffer &sample);

private:
    const CaptureInputPtr m_input;
    const std::weak_ptr<CaptureOutput> m_output;
    const CaptureMediaType m_mediaType;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    bool m_enabled = true;
    std::vector<CaptureAudioChannelLevel> m_levels;
    std::vector<HostClock::Ticks> m_peakTimes;
};

using CaptureConnectionPtr = std::shared_ptr<CaptureConnection>;

} // namespace plat
