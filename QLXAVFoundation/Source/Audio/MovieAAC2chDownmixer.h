#pragma once
// Rewrites a finished movie so that all its sound is one two-channel AAC
// track beside its video (copied, never re-encoded). A movie with at most
// one mono or stereo track is answered with itself. The result lies in a
// new temporary folder "audio-downmixed_<n>" under the movie's own name and
// is deleted with the downmixer: the caller moves it away in the completion.
//
// Threads: see MovieAudioMixing.h; the completion comes once, on a
// background thread.
#include "QLXAVFoundation/Source/Audio/MovieAudioMixing.h"

#include <vector>

class QLXAVFOUNDATION_EXPORT MovieAAC2chDownmixer : public MovieAudioMixing,
                                                    public std::enable_shared_from_this<MovieAAC2chDownmixer>
{
public:
    static std::shared_ptr<MovieAAC2chDownmixer> create();

    void downmixMovieTo2AudioChannels(const QString &moviePath, CompletionHandler completion);
    // Whether no audio track has more than two channels.
    static bool allTracksStereoOrMono(const std::vector<plat::MovieAudioMixdown::AudioTrack> &tracks);

private:
    MovieAAC2chDownmixer() = default;
};
