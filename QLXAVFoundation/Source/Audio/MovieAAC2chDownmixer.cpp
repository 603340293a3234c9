#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"

#include "Platform/Foundation/DispatchQueue.h"

std::shared_ptr<MovieAAC2chDownmixer> MovieAAC2chDownmixer::create()
{
    return std::shared_ptr<MovieAAC2chDownmixer>(new MovieAAC2chDownmixer());
}

bool MovieAAC2chDownmixer::allTracksStereoOrMono(const std::vector<plat::MovieAudioMixdown::AudioTrack> &tracks)
{
    for (const auto &track : tracks) {
        if (track.channels > 2)
            return false;
    }
    return true;
}

void MovieAAC2chDownmixer::downmixMovieTo2AudioChannels(const QString &moviePath, CompletionHandler completion)
{
    resetFiles();
    auto self = shared_from_this();
    plat::DispatchQueue::global()->async([this, self, moviePath, completion = std::move(completion)]() mutable {
        plat::ErrorPtr error;
        const auto tracks = plat::MovieAudioMixdown::audioTracks(moviePath, &error);
        if (!tracks) {
            if (completion)
                completion(false, QString(), error);
            return;
        }
        if (tracks->size() <= 1 && allTracksStereoOrMono(*tracks)) {
            if (completion)
                completion(true, moviePath, nullptr);
            return;
        }
        startMix(moviePath, 2, QStringLiteral("audio-downmixed"),
                 QStringLiteral("Unable to create downmixed audio file."), std::move(completion), self);
    });
}
