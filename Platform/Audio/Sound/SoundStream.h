#pragma once
// A sound kept ready on one playback stream of the default output, for a
// sound played again and again at set moments (the countdown's beeps).
//
//   plat::SoundStream beeps(beep);   // opens the stream in the background
//   beeps.play();                     // heard kLeadSeconds from now
//
// The stream is opened once, when the object is made, and runs silently
// between plays until the object goes (and the last play has been heard). play() asks for the sound to be heard
// kLeadSeconds after the call; the stream's callback mixes it in at the frame
// that will be heard then, so plays keep their spacing to the frame whatever
// the sound server's delay, and no play waits for a connection. A play asked
// for before the stream runs, or so late that its moment has passed, starts
// at the next block. At most kVoices plays sound at once; more are dropped.
// When the stream cannot be opened, each play opens one of its own
// (Sound::play()).
//
// Threads: make, play and free on any thread but the sound server's loop.
// Opening and closing run on a serial queue of the object's own; play() and
// the stream's callback share only atomics and the immutable samples, so
// the callback never locks, allocates or logs.
#include "PlatformAudioExport.h"

#include "Platform/Audio/Sound/Sound.h"

#include <memory>

namespace plat {

class DispatchQueue;
class SoundStreamState;

class PLAT_AUDIO_EXPORT SoundStream
{
public:
    static constexpr double kLeadSeconds = 0.12;
    static constexpr int kVoices = 4;

    explicit SoundStream(std::shared_ptr<const Sound> sound);
    ~SoundStream();
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // Plays the sound once, kLeadSeconds from now (see above).
    void play();
    // The same as play() called at requestedAt (a HostClock time): for a
    // play decided on one thread and asked for on another, so that the hop
    // between them does not move it.
    void playAsOf(quint64 requestedAt);
    // Waits until the stream runs or could not be opened; true when it runs.
    // Not for the main thread of a busy program: it may wait for the server.
    bool waitUntilOpen(int timeoutMs) const;
    // The error of a stream that could not be opened; null otherwise.
    ErrorPtr openError() const;
    // Plays that have begun to sound so far.
    int playsStarted() const;

private:
    std::shared_ptr<const Sound> m_sound;
    std::shared_ptr<SoundStreamState> m_state;
    std::shared_ptr<DispatchQueue> m_queue;
};

} // namespace plat
