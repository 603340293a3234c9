#pragma once
// Rewrites a finished movie whose sound is not one track of the wanted
// format and channel count: every audio track is mixed into one AAC track
// of the wanted channel count beside the copied video. Anything else is
// answered with the movie itself, on the calling thread. The result lies in
// a new temporary folder "audio-mixed_<n>" and is deleted with the remixer.
//
// Threads: see MovieAudioMixing.h.
#include "QLXAVFoundation/Source/Audio/MovieAudioMixing.h"

#include <cstdint>

class QLXAVFOUNDATION_EXPORT MovieAudioRemixer : public MovieAudioMixing,
                                                 public std::enable_shared_from_this<MovieAudioRemixer>
{
public:
    // formatID: a four-character audio format ('aac ', 'lpcm', ...);
    // channels: the wanted channel count (1 ... 8).
    static std::shared_ptr<MovieAudioRemixer> remixerWithAudioFormat(std::uint32_t formatID, int channels);

    std::uint32_t audioFormatID() const { return m_formatID; }
    int channels() const { return m_channels; }

    void remixMovie(const QString &moviePath, CompletionHandler completion);
    bool audioTrackIsCorrectFormat(const plat::MovieAudioMixdown::AudioTrack *track) const;

private:
    MovieAudioRemixer(std::uint32_t formatID, int channels);

    const std::uint32_t m_formatID;
    const int m_channels;
};
