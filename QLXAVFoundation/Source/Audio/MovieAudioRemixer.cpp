#include "QLXAVFoundation/Source/Audio/MovieAudioRemixer.h"

#include <algorithm>

std::shared_ptr<MovieAudioRemixer> MovieAudioRemixer::remixerWithAudioFormat(std::uint32_t formatID, int channels)
{
    return std::shared_ptr<MovieAudioRemixer>(new MovieAudioRemixer(formatID, channels));
}

MovieAudioRemixer::MovieAudioRemixer(std::uint32_t formatID, int channels)
    : m_formatID(formatID)
    , m_channels(std::clamp(channels, 1, 8))
{}

bool MovieAudioRemixer::audioTrackIsCorrectFormat(const plat::MovieAudioMixdown::AudioTrack *track) const
{
    if (!track)
        return true;
    return track->formatID == m_formatID && track->channels == m_channels;
}

void MovieAudioRemixer::remixMovie(const QString &moviePath, CompletionHandler completion)
{
    resetFiles();
    plat::ErrorPtr error;
    const auto tracks = plat::MovieAudioMixdown::audioTracks(moviePath, &error);
    if (!tracks) {
        if (completion)
            completion(false, QString(), error);
        return;
    }
    if (tracks->size() < 2 && audioTrackIsCorrectFormat(tracks->empty() ? nullptr : &tracks->front())) {
        if (completion)
            completion(true, moviePath, nullptr);
        return;
    }
    startMix(moviePath, m_channels, QStringLiteral("audio-mixed"), QStringLiteral("Unable to create mixed audio file."),
             std::move(completion), shared_from_this());
}
