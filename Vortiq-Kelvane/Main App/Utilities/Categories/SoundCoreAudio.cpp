#include "Utilities/Categories/SoundCoreAudio.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace SoundCoreAudio {

QString outputNameForDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error)
{
    if (!device || device->deviceID() == 0)
        return {};
    const QString sink = plat::audio::pulseNameForDevice(device->deviceID(), false);
    if (sink.isEmpty() && error)
        *error = plat::Error::make(
            plat::Sound::kErrorDomain, 5,
            QCoreApplication::translate("SoundCoreAudio", "The device %1 has no output to play a sound on.")
                .arg(device->deviceName()));
    return sink;
}

namespace {

void soundCoreAudioPlay(const plat::Sound &sound, const std::shared_ptr<AudioDevice> &device, double seconds,
                        Completion completion)
{
    plat::ErrorPtr error;
    const QString sink = outputNameForDevice(device, &error);
    if (error) {
        if (completion)
            plat::DispatchQueue::global()->async([completion = std::move(completion), error] { completion(error); });
        return;
    }
    sound.playToOutput(sink, seconds, std::move(completion));
}

} // namespace

void playToAudioDevice(const plat::Sound &sound, const std::shared_ptr<AudioDevice> &device, Completion completion)
{
    soundCoreAudioPlay(sound, device, 0, std::move(completion));
}

void playToAudioDeviceForDuration(const plat::Sound &sound, const std::shared_ptr<AudioDevice> &device, double seconds,
                                  Completion completion)
{
    // No time: nothing is heard.
    if (!(seconds > 0)) {
        if (completion)
            plat::DispatchQueue::global()->async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    soundCoreAudioPlay(sound, device, seconds, std::move(completion));
}

void playToAudioDeviceNumberOfTimes(const plat::Sound &sound, const std::shared_ptr<AudioDevice> &device, int count,
                                    Completion completion)
{
    playToAudioDeviceForDuration(sound, device, sound.duration() * std::max(count, 0), std::move(completion));
}

} // namespace SoundCoreAudio
