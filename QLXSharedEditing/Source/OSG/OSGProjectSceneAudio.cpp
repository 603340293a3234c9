// The project scene's sound: the clock's composition and mix, rebuilt one at
// a time on the scene's audio queue as the project changes, and the volume
// mix replaced without a rebuild.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

void OSGProjectScene::reconstructAudioAVComposition()
{
    {
        std::lock_guard lock(m_playbackMutex);
        if (!m_converter)
            return;
    }
    if (m_groupingAudioAVReconstructions) {
        m_reconstructAudioAVCompositionCalled = true;
        return;
    }
    {
        std::lock_guard lock(m_audioMutex);
        if (m_audioOperationsPending > 0) {
            // The running rebuild may have read the model before this
            // change: one more rebuild follows it.
            m_audioRerunRequested = true;
            return;
        }
    }
    forceReconstructionOfAudio();
}

void OSGProjectScene::forceReconstructionOfAudio()
{
    if (m_audioCancelled)
        return;
    {
        std::lock_guard lock(m_audioMutex);
        ++m_audioOperationsPending;
    }
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync, "Forcing reconstruction of audio mix");
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    m_audioReconstructionQueue->async([weakSelf] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->runAudioReconstruction();
        bool rerun = false;
        {
            std::lock_guard lock(scene->m_audioMutex);
            --scene->m_audioOperationsPending;
            if (scene->m_audioOperationsPending == 0 && scene->m_audioRerunRequested && !scene->m_audioCancelled) {
                scene->m_audioRerunRequested = false;
                rerun = true;
            }
        }
        if (rerun)
            scene->forceReconstructionOfAudio();
        std::lock_guard lock(scene->m_audioMutex);
        if (scene->m_audioOperationsPending == 0)
            scene->m_audioIdle.notify_all();
    });
}

void OSGProjectScene::runAudioReconstruction()
{
    if (m_audioCancelled)
        return;
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "Reconstructing AVComposition and replacing on player item...");
    std::shared_ptr<AVFConverter> converter;
    {
        std::lock_guard lock(m_playbackMutex);
        converter = m_converter;
    }
    if (!converter)
        return;
    if (!converter->waitForMediaGroup(5)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not reconstruct the audio, no media group was found within 5s");
        return;
    }
    plat::ErrorPtr error;
    const std::shared_ptr<plat::Composition> composition = converter->avComposition(&error);
    if (!composition) {
        Project::presentError(error);
        return;
    }
    if (m_audioCancelled)
        return;
    const std::shared_ptr<plat::AudioMix> mix = converter->audioMix(&error);
    if (!mix) {
        Project::presentError(error);
        return;
    }
    if (m_audioCancelled)
        return;
    ++m_audioReconstructionCount;
    // The clock is changed on the main queue only; this queue never waits
    // for it (tear-down waits for this queue on the main thread).
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::asyncOnMain([weakSelf, composition, mix] {
        const auto scene = weakSelf.lock();
        if (!scene || scene->m_projectCleanedUp)
            return;
        const plat::PlayerPtr clock = scene->avplayer();
        if (!clock)
            return;
        plat::PlayerItemPtr item = plat::PlayerItem::playerItemWithComposition(composition);
        item->setAudioMix(mix);
        const plat::MediaTime time = clock->currentTime();
        const float rate = clock->rate();
        clock->replaceCurrentItem(item);
        clock->seekToTime(time.isValid() ? time : plat::MediaTime::zero());
        // A running clock keeps running through the swap.
        if (rate != 0.0f)
            clock->setRate(rate);
    });
}

void OSGProjectScene::waitForAudioReconstructions()
{
    std::unique_lock lock(m_audioMutex);
    m_audioIdle.wait(lock, [this] { return m_audioOperationsPending == 0; });
}

void OSGProjectScene::beginGroupingAudioAVReconstructions()
{
    m_groupingAudioAVReconstructions = true;
    m_reconstructAudioAVCompositionCalled = false;
}

void OSGProjectScene::endGroupingOfAudioAVReconstructions()
{
    m_groupingAudioAVReconstructions = false;
    if (!m_reconstructAudioAVCompositionCalled)
        return;
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "Reconstructing audio at end of grouping (reconstructAudioAVCompositionCalled=true)");
    forceReconstructionOfAudio();
}

void OSGProjectScene::updateExistingAVAudioMixAssumingNoChangeToComposition()
{
    std::shared_ptr<AVFConverter> converter;
    {
        std::lock_guard lock(m_playbackMutex);
        converter = m_converter;
    }
    if (!converter) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Scene converter is nil, not doing anything. Let's hope this is called again soon.");
        return;
    }
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    {
        std::lock_guard lock(m_audioMutex);
        ++m_audioOperationsPending;
    }
    m_audioReconstructionQueue->async([weakSelf, converter] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        if (!scene->m_audioCancelled) {
            plat::ErrorPtr error;
            if (!converter->avComposition(&error)) {
                if (!error)
                    ErrorDomain::setError(
                        &error, "No composition returned from the AVF converter, but no error returned either");
                Project::presentError(error);
            } else if (const std::shared_ptr<plat::AudioMix> mix = converter->audioMix(&error)) {
                QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync, "New mix: %@",
                             QString::number(qulonglong(mix->inputParameters.size())));
                Serializer::asyncOnMain([weakSelf, mix] {
                    const auto s = weakSelf.lock();
                    const plat::PlayerPtr clock = s ? s->avplayer() : nullptr;
                    if (const plat::PlayerItemPtr item = clock ? clock->currentItem() : nullptr)
                        item->setAudioMix(mix);
                });
            } else {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not update audio mix: %@",
                       error ? error->localizedDescription() : QStringLiteral("(null)"));
            }
        }
        std::lock_guard lock(scene->m_audioMutex);
        if (--scene->m_audioOperationsPending == 0)
            scene->m_audioIdle.notify_all();
    });
}
