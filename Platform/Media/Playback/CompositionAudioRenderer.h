#pragma once
// The sound of a composition as one stream: every sound track's segments
// decoded from their files (AssetReader, 48 kHz 32-bit float stereo),
// placed at their target times, turned up or down by the audio mix's volume
// ramps (interpolated per sample) and summed. Empty segments and the time
// between segments are silence. Shared by playback and export.
//
// A segment played at another speed is stretched to its target duration
// with its pitch kept (librubberband, the time-pitch unit's library).
//
// Threads: one thread at a time renders; setAudioMix() may be called from any
// thread and applies from the next render() on (guarded by m_mixMutex, a
// leaf lock).
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class PLAT_PLAYBACK_EXPORT CompositionAudioRenderer
{
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    CompositionAudioRenderer(CompositionPtr composition, AudioMixPtr audioMix);
    ~CompositionAudioRenderer();
    CompositionAudioRenderer(const CompositionAudioRenderer &) = delete;
    CompositionAudioRenderer &operator=(const CompositionAudioRenderer &) = delete;

    bool hasAudio() const { return !m_tracks.empty(); }
    void setAudioMix(AudioMixPtr audioMix);
    AudioMixPtr audioMix() const;

    // The next render() starts at the time (rounded to a sample).
    void seek(const MediaTime &time);
    // The time of the next sample rendered.
    MediaTime position() const;
    std::int64_t positionInSamples() const { return m_position; }
    // The end of the composition's latest sound track, in samples.
    std::int64_t endInSamples() const { return m_end; }

    // Renders `frames` interleaved stereo frames from the position on and
    // moves the position on; false and *error when a file cannot be read
    // (what could not be read is silence in `out`).
    bool render(float *out, int frames, ErrorPtr *error = nullptr);

    struct TrackState;

private:
    CompositionPtr m_keepAlive;
    std::vector<std::unique_ptr<TrackState>> m_tracks;
    mutable std::mutex m_mixMutex;
    AudioMixPtr m_mix; // m_mixMutex
    std::int64_t m_position = 0;
    std::int64_t m_end = 0;
    std::vector<float> m_scratch;
};

} // namespace plat
