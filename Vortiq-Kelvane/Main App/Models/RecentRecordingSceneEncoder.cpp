#include "Models/RecentRecordingSceneEncoder.h"

#include "Recording/RecordingOSGHelper.h"

#include "QLXSharedEditing/Source/Encoding/AudioAndVideoOSGSceneEncoder.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/Exception.h"

namespace {

plat::ScreenPtr screenForEncoding(const std::shared_ptr<const plat::Screen> &screen)
{
    if (screen)
        return std::make_shared<plat::Screen>(*screen);
    if (auto main = plat::ScreenList::shared().mainScreen())
        return main;
    // Without an X server: a stand-in of the usual size (the encode renders
    // off screen at the project's own size anyway).
    auto standIn = std::make_shared<plat::Screen>();
    standIn->frame = QRectF(0, 0, 1920, 1080);
    standIn->pixelBounds = QRect(0, 0, 1920, 1080);
    standIn->primary = true;
    return standIn;
}

} // namespace

void RecentRecordingSceneEncoder::install()
{
    RecentRecording::setEncoderMaker([](const std::shared_ptr<Project> &project,
                                        const std::shared_ptr<const plat::Screen> &screen,
                                        plat::ErrorPtr *error) -> std::shared_ptr<RecentRecordingEncoder> {
        return encoderForProject(project, screen, error);
    });
}

std::shared_ptr<RecentRecordingSceneEncoder> RecentRecordingSceneEncoder::encoderForProject(
    const std::shared_ptr<Project> &project, const std::shared_ptr<const plat::Screen> &screen, plat::ErrorPtr *error)
{
    std::shared_ptr<RecentRecordingSceneEncoder> made;
    // The scene and its view belong to the main thread.
    Serializer::dispatchSyncOnMainIfRequired([&] {
        plat::ErrorPtr sceneError;
        auto scene = RecordingOSGHelper::setupOSGSceneForProject(project, screenForEncoding(screen), true, {},
                                                                 &sceneError);
        if (scene && !scene->setOffline(true, &sceneError)) {
            scene->cleanUp();
            scene = nullptr;
        }
        if (!scene) {
            if (!sceneError)
                ErrorDomain::setError(&sceneError, "Cannot set up the scene to encode the project");
            if (error)
                *error = sceneError;
            return;
        }
        try {
            made = std::make_shared<RecentRecordingSceneEncoder>(scene,
                                                                 AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene));
        } catch (const plat::Exception &exception) {
            scene->cleanUp();
            ErrorDomain::setErrorCausedByException(error, kErrorEncodingRendererSetup, exception);
        }
    });
    return made;
}

RecentRecordingSceneEncoder::RecentRecordingSceneEncoder(std::shared_ptr<OSGProjectScene> scene,
                                                         std::shared_ptr<AudioAndVideoOSGSceneEncoder> encoder)
    : m_encoder(std::move(encoder))
    , m_scene(std::move(scene))
{}

RecentRecordingSceneEncoder::~RecentRecordingSceneEncoder() { releaseSceneOnMainThread(); }

std::shared_ptr<OSGProjectScene> RecentRecordingSceneEncoder::scene() const
{
    std::lock_guard lock(m_sceneMutex);
    return m_scene;
}

void RecentRecordingSceneEncoder::releaseSceneOnMainThread()
{
    std::shared_ptr<OSGProjectScene> scene;
    {
        std::lock_guard lock(m_sceneMutex);
        scene = std::move(m_scene);
        m_scene = nullptr;
    }
    if (!scene)
        return;
    Serializer::dispatchOnMainIfRequired([scene] { scene->cleanUp(); });
}

void RecentRecordingSceneEncoder::setPassthroughAudioFromURL(const QUrl &url)
{
    m_encoder->setPassthroughAudioFromURL(url.toLocalFile());
}

void RecentRecordingSceneEncoder::encodeSceneTo(const QUrl &destination, const std::shared_ptr<ExportOption> &format,
                                                ProgressHandler handler)
{
    const std::weak_ptr<RecentRecordingSceneEncoder> weakSelf = weak_from_this();
    m_starting = true;
    m_encoder->encodeSceneTo(destination.toLocalFile(), nullptr, format,
                             [weakSelf, handler](AVAssetWriterOSGSceneEncoder &, bool completed, bool, bool success,
                                                 plat::ErrorPtr error, double progress) {
                                 const auto self = weakSelf.lock();
                                 if (completed && self && self->m_starting.load()) {
                                     // A start that failed: the caller hears of it after the
                                     // start has returned.
                                     Serializer::asyncOnMain([self, handler, success, error, progress] {
                                         if (handler)
                                             handler(true, success, error, progress);
                                         self->releaseSceneOnMainThread();
                                     });
                                     return false;
                                 }
                                 const bool stop = handler ? handler(completed, success, error, progress) : false;
                                 if (completed && self)
                                     self->releaseSceneOnMainThread();
                                 return stop;
                             });
    m_starting = false;
}

void RecentRecordingSceneEncoder::cancelEncodingAndPublishing(CancelHandler handler)
{
    const std::weak_ptr<RecentRecordingSceneEncoder> weakSelf = weak_from_this();
    m_encoder->cancelEncodingAndWait([weakSelf, handler](bool timedOut, double seconds) {
        if (const auto self = weakSelf.lock())
            self->releaseSceneOnMainThread();
        if (handler)
            handler(timedOut, seconds);
    });
}
