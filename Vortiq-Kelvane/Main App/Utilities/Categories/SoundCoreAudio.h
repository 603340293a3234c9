#pragma once
// Playing a sound on a chosen output device: the device's sound-server sink,
// once, looped for a time, or looped for a number of the sound's lengths.
// A null device, or one the hardware layer no longer knows, plays to the
// default output; a device without an output side fails the play (the
// completion gets the error).
//
// Threads: any thread; the sound plays on the global queue and the
// completion runs there.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class AudioDevice;

namespace plat {
class Sound;
}

namespace SoundCoreAudio {

using Completion = std::function<void(plat::ErrorPtr)>;

// The sink that plays to the device; empty for the default output.
VORTIQKELVANEAPP_EXPORT QString outputNameForDevice(const std::shared_ptr<AudioDevice> &device,
                                                    plat::ErrorPtr *error = nullptr);
// Once.
VORTIQKELVANEAPP_EXPORT void playToAudioDevice(const plat::Sound &sound, const std::shared_ptr<AudioDevice> &device,
                                               Completion completion = {});
// Looping, ended after the duration (seconds); no time plays nothing.
VORTIQKELVANEAPP_EXPORT void playToAudioDeviceForDuration(const plat::Sound &sound,
                                                          const std::shared_ptr<AudioDevice> &device, double seconds,
                                                          Completion completion = {});
// Looping for the sound's duration times the count.
VORTIQKELVANEAPP_EXPORT void playToAudioDeviceNumberOfTimes(const plat::Sound &sound,
                                                            const std::shared_ptr<AudioDevice> &device, int count,
                                                            Completion completion = {});

} // namespace SoundCoreAudio
