#include "QLXSharedEditing/Source/Encoding/AudioCreatorForOSGScene.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/Encoding/EncoderUtilities.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

IAudioCreatorForOSGScene::~IAudioCreatorForOSGScene() = default;

namespace {

constexpr float kProgressInterval = 0.1f;

} // namespace

std::shared_ptr<AudioCreatorForOSGScene> AudioCreatorForOSGScene::initWithOSGProject(
    const std::shared_ptr<GroupSegment> &project, const QString &finalURL, const std::shared_ptr<ExportOption> &option,
    plat::ErrorPtr *error)
{
    if (!project) {
        ErrorDomain::setError(error, "project cannot be nil");
        return nullptr;
    }
    auto creator = std::make_shared<AudioCreatorForOSGScene>();
    creator->m_converter = AVFConverter::converterWithMediaGroup(project);
    creator->m_finalURL = finalURL;
    creator->m_exportOption = option;
    creator->m_audioURL = EncoderUtilities::unusedTemporaryURLUsingBase(finalURL, QStringLiteral("audio"), option);
    return creator;
}

AudioCreatorForOSGScene::AudioCreatorForOSGScene() = default;

AudioCreatorForOSGScene::~AudioCreatorForOSGScene() { stopProgressTimer(); }

plat::ErrorPtr AudioCreatorForOSGScene::audioEncodingError() const
{
    std::lock_guard lock(m_mutex);
    return m_audioEncodingError;
}

plat::ExportSessionPtr AudioCreatorForOSGScene::audioEncodingSession() const
{
    std::lock_guard lock(m_mutex);
    return m_audioEncodingSession;
}

void AudioCreatorForOSGScene::setProgressObserver(ProgressObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_progressObserver = std::move(observer);
}

void AudioCreatorForOSGScene::setProgress(double progress)
{
    m_audioProgress = progress;
    ProgressObserver observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_progressObserver;
    }
    if (observer)
        observer(progress);
}

void AudioCreatorForOSGScene::setError(plat::ErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_audioEncodingError = std::move(error);
}

void AudioCreatorForOSGScene::stopProgressTimer()
{
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_progressTimer);
        m_progressTimer.reset();
    }
    if (timer)
        timer->cleanUp();
}

void AudioCreatorForOSGScene::cancelExport()
{
    m_cancelled = true;
    if (auto session = audioEncodingSession())
        session->cancelExport();
}

void AudioCreatorForOSGScene::beginAudioExport(CompletionHandler handler)
{
    setProgress(0.0);
    auto failEarly = [&](plat::ErrorPtr error) {
        if (!error)
            ErrorDomain::setError(&error, "Cannot create the audio part of the composition");
        setError(error);
        // An early failure ends the attempt as well: whoever waits for the
        // creator to complete is not left waiting.
        m_completed = true;
        setProgress(1.0);
        if (handler)
            handler(false, error);
    };
    plat::ErrorPtr error;
    const std::shared_ptr<plat::Composition> composition = m_converter ? m_converter->avComposition(&error) : nullptr;
    if (!composition) {
        failEarly(error);
        return;
    }
    QString dump;
    AVFCompositionUtilities::dumpCompositionToNSString(*composition, *m_converter, dump);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "AVF Compo: %@", dump);
    // A file that turned up at the temporary name since it was chosen is
    // left alone: the sound goes to the next free name instead.
    if (QFileInfo::exists(m_audioURL))
        m_audioURL = EncoderUtilities::unusedTemporaryURLUsingBase(m_finalURL, QStringLiteral("audio"), m_exportOption);
    plat::ErrorPtr mixError;
    const std::shared_ptr<plat::AudioMix> mix = m_converter->audioMix(&mixError);
    m_completed = false;
    plat::ErrorPtr sessionError;
    auto session = plat::ExportSession::exportSessionWithComposition(composition, plat::ExportSession::kPresetAppleM4A,
                                                                     &sessionError);
    if (session) {
        session->setOutputPath(m_audioURL);
        session->setOutputFileType(plat::ExportSession::kFileTypeAppleM4A);
        session->setAudioMix(mix);
    }
    {
        std::lock_guard lock(m_mutex);
        m_audioEncodingSession = session;
    }
    if (!session || !session->audioMix()) {
        failEarly(mixError ? mixError : sessionError);
        return;
    }
    if (!plat::ExportSession::isCompatible(plat::ExportSession::kPresetAppleM4A, *composition,
                                           plat::ExportSession::kFileTypeAppleM4A)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Sorry, Vortiq was unable to create the audio part of the composition. Whatever the AVFConverter came "
               "up with is not compatible with AVAssetExportPresetAppleM4A/AVFileTypeAppleM4A");
        // A report with an error, never NO without one.
        plat::ErrorPtr incompatible = mixError;
        if (!incompatible)
            ErrorDomain::setError(&incompatible, 16, "The project has no sound that can be written as M4A");
        m_completed = true;
        setProgress(1.0);
        if (handler)
            handler(false, incompatible);
        return;
    }
    // The session's progress, copied ten times a second.
    std::weak_ptr<AudioCreatorForOSGScene> weakSelf = weak_from_this();
    auto timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.audio.exportProgress"),
                                                         [weakSelf](const std::shared_ptr<QLXDispatchTimer> &) {
                                                             auto self = weakSelf.lock();
                                                             if (!self || self->m_completed.load())
                                                                 return;
                                                             if (auto running = self->audioEncodingSession())
                                                                 self->setProgress(running->progress());
                                                         });
    timer->setInterval(kProgressInterval);
    {
        std::lock_guard lock(m_mutex);
        m_progressTimer = timer;
    }
    timer->start();
    if (m_cancelled.load())
        session->cancelExport();
    session->exportAsynchronously([weakSelf, session, handler] {
        auto self = weakSelf.lock();
        const bool success = session->status() == plat::ExportSession::Status::Completed;
        if (self) {
            self->stopProgressTimer();
            self->setError(session->error());
            self->m_completed = true;
            self->setProgress(1.0);
        }
        if (handler)
            handler(success, session->error());
    });
}

void AudioCreatorForOSGScene::_cleanupTemporaryFiles() { QFile::remove(m_audioURL); }

std::shared_ptr<PassthroughAudioCreator> PassthroughAudioCreator::passthroughCreatorFor(const QString &url)
{
    return std::make_shared<PassthroughAudioCreator>(url);
}

PassthroughAudioCreator::PassthroughAudioCreator(const QString &url)
    : m_url(url)
{}

void PassthroughAudioCreator::setProgressObserver(ProgressObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_progressObserver = std::move(observer);
}

void PassthroughAudioCreator::beginAudioExport(CompletionHandler handler)
{
    m_audioProgress = 1.0;
    m_completed = true;
    ProgressObserver observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_progressObserver;
    }
    if (observer)
        observer(1.0);
    if (handler)
        handler(true, nullptr);
}
