// The project scene's sound: the clock's composition and mix, rebuilt one at
// a time on the scene's audio queue as the project changes, and the volume
// mix replaced without a rebuild.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/OSG/AudioReconstructionOperation.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <cstdio>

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
    queueAudioReconstruction();
}

void OSGProjectScene::queueAudioReconstruction()
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    m_audioReconstructionQueue->async([weakSelf] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->runAudioReconstruction();
        bool rerun = false;
        {
            std::lock_guard lock(scene->m_audioMutex);
            if (scene->m_audioOperationsPending == 1 && scene->m_audioRerunRequested && !scene->m_audioCancelled) {
                // Still pending: the rebuild runs once more, and nobody sees
                // the queue idle in between.
                scene->m_audioRerunRequested = false;
                rerun = true;
            } else if (--scene->m_audioOperationsPending == 0) {
                scene->m_audioIdle.notify_all();
            }
        }
        if (rerun)
            scene->queueAudioReconstruction();
    });
}

void OSGProjectScene::runAudioReconstruction()
{
    if (m_audioCancelled)
        return;
    const auto operation = AudioReconstructionOperation::reconstructionWith(
        std::static_pointer_cast<OSGProjectScene>(shared_from_this()));
    {
        std::lock_guard lock(m_audioMutex);
        m_runningAudioOperation = operation;
    }
    if (m_audioCancelled)
        operation->cancel();
    if (operation->main())
        ++m_audioReconstructionCount;
    std::lock_guard lock(m_audioMutex);
    m_runningAudioOperation.reset();
}

std::shared_ptr<AVFConverter> OSGProjectScene::converter() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_converter;
}

void OSGProjectScene::cancelAudioReconstructions()
{
    m_audioCancelled = true;
    std::lock_guard lock(m_audioMutex);
    if (m_runningAudioOperation)
        m_runningAudioOperation->cancel();
}

void OSGProjectScene::dumpAudio()
{
    const auto audioConverter = converter();
    const std::shared_ptr<plat::Composition> composition = audioConverter ? audioConverter->avComposition() : nullptr;
    if (!composition)
        return;
    QString text = plat::format("AVF Audio Composition: %@\n", composition->description());
    for (const auto &track : composition->tracks()) {
        text += plat::format(" - Track: %@\n", track->description());
        for (const auto &segment : track->segments())
            text += plat::format(" -- Seg: %@\n", segment.description());
    }
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

std::optional<QString> OSGProjectScene::dumpAudioToString(plat::ErrorPtr *error)
{
    const auto audioConverter = converter();
    const std::shared_ptr<plat::Composition> composition = audioConverter ? audioConverter->avComposition(error)
                                                                          : nullptr;
    const std::shared_ptr<plat::AudioMix> mix = composition ? audioConverter->audioMix(error) : nullptr;
    if (!composition || !mix)
        return std::nullopt;
    const QString rule = QStringLiteral("--------------------------------------");
    QString text = QStringLiteral("\r\n\r\nAudio Mix:\r\n") + rule + QStringLiteral("\r\n");
    AudioMixDebugging::dumpMixToString(*mix, text);
    text += QStringLiteral("\r\n\r\nComposition Info:\r\n") + rule + QStringLiteral("\r\n");
    text += composition->description();
    text += QStringLiteral("\r\n\rSegment Info:\r\n") + rule + QStringLiteral("\r\n");
    if (const auto owner = project())
        owner->dumpSegmentsToString(text);
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync, "%@", text);
    return text;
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
            std::shared_ptr<plat::Composition> composition;
            std::shared_ptr<plat::AudioMix> mix;
            // The converter raises when the project's media cannot be had:
            // the update fails like a refused composition, and the count of
            // pending work below still drops (the tear-down waits for it).
            try {
                composition = converter->avComposition(&error);
                if (composition)
                    mix = converter->audioMix(&error);
            } catch (const plat::Exception &exception) {
                ErrorDomain::setErrorCausedByException(&error, exception);
                composition.reset();
            }
            if (!composition) {
                if (!error)
                    ErrorDomain::setError(
                        &error, "No composition returned from the AVF converter, but no error returned either");
                Project::presentError(error);
            } else if (mix) {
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
