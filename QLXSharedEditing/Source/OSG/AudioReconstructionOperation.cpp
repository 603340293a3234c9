#include "QLXSharedEditing/Source/OSG/AudioReconstructionOperation.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Media/Playback/PlayerItem.h"

#include <condition_variable>
#include <mutex>

void AudioMixDebugging::dumpMixToString(const plat::AudioMix &mix, QString &text)
{
    int index = 0;
    for (const plat::AudioMixInputParameters &parameters : mix.inputParameters)
        text += plat::format(" - Param %d: %@\r\n", ++index, parameters.description());
}

std::shared_ptr<AudioReconstructionOperation> AudioReconstructionOperation::reconstructionWith(
    const std::shared_ptr<OSGProjectScene> &scene)
{
    return std::make_shared<AudioReconstructionOperation>(scene);
}

AudioReconstructionOperation::AudioReconstructionOperation(const std::shared_ptr<OSGProjectScene> &scene)
    : m_scene(scene)
{}

bool AudioReconstructionOperation::main()
{
    const std::shared_ptr<OSGProjectScene> scene = m_scene;
    if (!scene)
        return false;
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "Reconstructing AVComposition and replacing on player item...");
    if (m_cancelled)
        return false;
    const std::shared_ptr<AVFConverter> converter = scene->converter();
    if (!converter)
        return false;
    if (!converter->waitForMediaGroup(kMediaGroupWaitSeconds)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not reconstruct the audio, no media group was found within 5s");
        return false;
    }
    plat::ErrorPtr error;
    std::shared_ptr<plat::Composition> composition;
    std::shared_ptr<plat::AudioMix> mix;
    // The converter raises when the project's media cannot be had (the
    // group gone, the silence media missing): that is this run's failure,
    // shown to the user like a refused composition, and the scene's queue
    // goes on (and its tear-down still finds the rebuild finished).
    try {
        composition = converter->avComposition(&error);
        if (!composition) {
            Serializer::asyncOnMain([error] { Project::presentError(error); });
            return false;
        }
        if (m_cancelled)
            return false;
        mix = converter->audioMix(&error);
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorCausedByException(&error, exception);
        Serializer::asyncOnMain([error] { Project::presentError(error); });
        return false;
    }
    if (!mix) {
        Serializer::asyncOnMain([error] { Project::presentError(error); });
        return false;
    }
    if (m_cancelled)
        return false;

    // The item is made on the main queue; this thread waits for it in short
    // slices so that a cancel (the tear-down, on the main thread) ends the
    // wait at once.
    struct Handover
    {
        std::mutex mutex;
        std::condition_variable made;
        plat::PlayerItemPtr item;
    };
    const auto handover = std::make_shared<Handover>();
    Serializer::asyncOnMain([handover, composition, mix] {
        plat::PlayerItemPtr item = plat::PlayerItem::playerItemWithComposition(composition);
        item->setAudioMix(mix);
        std::lock_guard lock(handover->mutex);
        handover->item = std::move(item);
        handover->made.notify_all();
    });
    {
        std::unique_lock lock(handover->mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kItemWaitMilliseconds);
        while (!handover->item && !m_cancelled && std::chrono::steady_clock::now() < deadline)
            handover->made.wait_for(lock, std::chrono::milliseconds(250));
    }
    if (m_cancelled)
        return false;
    // Queued after the block that makes the item: it exists when this runs.
    const std::weak_ptr<OSGProjectScene> weakScene = scene;
    Serializer::asyncOnMain([weakScene, handover] {
        const auto owner = weakScene.lock();
        const plat::PlayerPtr clock = owner ? owner->avplayer() : nullptr;
        plat::PlayerItemPtr item;
        {
            std::lock_guard lock(handover->mutex);
            item = handover->item;
        }
        if (!clock || !item)
            return;
        const plat::MediaTime time = clock->currentTime();
        const float rate = clock->rate();
        clock->replaceCurrentItem(item);
        clock->seekToTime(time.isValid() ? time : plat::MediaTime::zero());
        // A running clock keeps running through the swap.
        if (rate != 0.0f)
            clock->setRate(rate);
    });
    return true;
}
