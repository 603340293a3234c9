#pragma once
// A short sound read whole from a WAV file (16-bit integer or 32-bit float
// PCM, one or two channels) and played to the sound server's default output
// or to a named one, once or looped for a time.
//
//   ErrorPtr error;
//   auto beep = plat::Sound::soundWithContentsOfFile(path, &error);
//   if (beep) beep->play();
//
// play() returns at once: the samples are written to a playback stream of
// their own on the default-priority global queue, which drains and closes the
// stream when they have been heard. Each call plays the sound once more, also
// while an earlier play is still running (the two are mixed by the server).
//
// A sound played again and again at set moments keeps one stream open
// instead: see SoundStream.
//
// Threads: any thread. The samples are immutable after loading and are shared
// with every running play, so a Sound may be freed while it plays.
#include "PlatformAudioExport.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace plat {

class SoundStreamState;

class PLAT_AUDIO_EXPORT Sound
{
public:
    // Error domain of unreadable files and of a failed play.
    static const QString kErrorDomain; // "plat.sound"

    // A sound, or null with the error when the file cannot be read or is no
    // WAV file of a supported kind.
    static std::shared_ptr<Sound> soundWithContentsOfFile(const QString &path, ErrorPtr *error = nullptr);
    // The same from the bytes of a WAV file.
    static std::shared_ptr<Sound> soundWithData(const QByteArray &wav, ErrorPtr *error = nullptr);

    quint32 sampleRate() const { return m_rate; }
    quint32 channelCount() const { return m_channels; }
    qint64 frameCount() const;
    double duration() const;

    // Plays once to the default output (see above). The completion, when
    // given, runs on the global queue with the outcome: null when the sound
    // was played to its end, else the error of the server.
    void play(std::function<void(ErrorPtr)> completion = {}) const;
    // Plays once to the default output and returns when it has been heard
    // (or failed). Not for the main thread.
    ErrorPtr playAndWait() const;
    // Plays to the named output (a PulseAudio sink name; empty: the default
    // output). With a duration above zero the sound loops and ends after that
    // many seconds (cut within its last loop); otherwise it plays once. The
    // completion as for play(). An output that does not exist fails the
    // play; nothing falls back to another output.
    void playToOutput(const QString &sinkName, double durationSeconds = 0,
                      std::function<void(ErrorPtr)> completion = {}) const;

private:
    friend class SoundStreamState;
    Sound(quint32 rate, quint32 channels, std::shared_ptr<const QByteArray> samples);

    quint32 m_rate;
    quint32 m_channels;
    // Interleaved 32-bit float samples.
    std::shared_ptr<const QByteArray> m_samples;
};

} // namespace plat
