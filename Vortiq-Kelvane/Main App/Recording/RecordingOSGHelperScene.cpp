// The live scene's set-up and the hand-over of captured frames to the items
// that paint them.
#include "Recording/RecordingOSGHelper.h"

#include "Recording/KelvaneLiveTextItems.h"
#include "Recording/KelvaneRealtimeKeypressSegment.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Utils/ScreenFrameUnion.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <map>
#include <mutex>

namespace {

// One pending hand-over per item: the capture queue replaces the waiting
// frame instead of queueing a block per frame, so a busy main thread never
// piles up blocks (or frames) behind it.
struct PendingFrame
{
    std::weak_ptr<OSGSampleBufferOSGItem> item;
    plat::SampleBufferPtr buffer;
    bool queued = false;
};

std::mutex &pendingFramesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a picture still waiting at exit is not let go after the
// libraries that own its memory are gone.
std::map<const OSGSampleBufferOSGItem *, PendingFrame> &pendingFrames()
{
    static auto *frames = new std::map<const OSGSampleBufferOSGItem *, PendingFrame>;
    return *frames;
}

void paintPendingFrame(const OSGSampleBufferOSGItem *key)
{
    std::shared_ptr<OSGSampleBufferOSGItem> item;
    plat::SampleBufferPtr buffer;
    {
        std::lock_guard lock(pendingFramesMutex());
        auto &frames = pendingFrames();
        const auto found = frames.find(key);
        if (found == frames.end())
            return;
        item = found->second.item.lock();
        buffer = std::move(found->second.buffer);
        if (item)
            found->second.queued = false;
        else
            frames.erase(found);
    }
    if (item && buffer)
        item->setBufferToBePainted(buffer);
}

void queueFrameForItem(const std::shared_ptr<OSGSampleBufferOSGItem> &item, const plat::SampleBufferPtr &buffer)
{
    const OSGSampleBufferOSGItem *key = item.get();
    {
        std::lock_guard lock(pendingFramesMutex());
        PendingFrame &slot = pendingFrames()[key];
        if (slot.item.lock() != item) {
            slot = PendingFrame();
            slot.item = item;
        }
        slot.buffer = buffer;
        if (slot.queued)
            return;
        slot.queued = true;
    }
    plat::DispatchQueue::main()->async([key] { paintPendingFrame(key); });
}

} // namespace

RecordingOSGHelper::PendingFrameList RecordingOSGHelper::takePendingFrames()
{
    PendingFrameList taken;
    std::lock_guard lock(pendingFramesMutex());
    for (auto &[key, slot] : pendingFrames()) {
        if (!slot.buffer)
            continue;
        if (auto item = slot.item.lock())
            taken.emplace_back(std::move(item), std::move(slot.buffer));
        slot.buffer = nullptr;
    }
    return taken;
}

void RecordingOSGHelper::paintFrames(const PendingFrameList &frames)
{
    for (const auto &[item, buffer] : frames)
        item->setBufferToBePainted(buffer);
}

QString RecordingOSGHelper::liveSegmentNameForTrack(const QString &trackName)
{
    if (trackName == kTrackNameCamera)
        return kKelvaneSegmentCamera;
    if (trackName == kTrackNameScreenInput)
        return kKelvaneSegmentScreen;
    if (trackName == kTrackNameiOSVideo)
        return kKelvaneSegmentIOS;
    return QString();
}

bool RecordingOSGHelper::sendSampleBufferToOSG(const QString &trackName, const plat::SampleBufferPtr &buffer,
                                               const std::shared_ptr<OSGProjectScene> &scene,
                                               const std::shared_ptr<Project> &project,
                                               plat::MediaTime *lastPresentationTime)
{
    const QString name = liveSegmentNameForTrack(trackName);
    const auto segment = (name.isEmpty() || !buffer || !project) ? nullptr : project->lookupSegmentWithName(name);
    if (!segment) {
        if (lastPresentationTime)
            *lastPresentationTime = plat::MediaTime::invalid();
        return false;
    }
    if (scene) {
        if (auto item = std::dynamic_pointer_cast<OSGSampleBufferOSGItem>(scene->findOSGMediaItemForSegment(segment)))
            queueFrameForItem(item, buffer);
    }
    if (lastPresentationTime)
        *lastPresentationTime = buffer->presentationTimeStamp();
    return true;
}

std::shared_ptr<OSGProjectScene> RecordingOSGHelper::setupOSGSceneForProject(
    const std::shared_ptr<Project> &project, const plat::ScreenPtr &targetScreen, bool offline,
    const std::weak_ptr<OSGProjectSceneFeedback> &feedback, plat::ErrorPtr *error)
{
    if (!targetScreen) {
        ErrorDomain::setError(error, "No screen specified. Cannot setup OSG scene");
        return nullptr;
    }
    if (!project) {
        ErrorDomain::setError(error, "No project specified. Cannot setup OSG scene");
        return nullptr;
    }
    plat::ErrorPtr sceneError;
    auto scene = OSGProjectScene::initWithProject(project, targetScreen, &sceneError);
    if (!scene || sceneError) {
        if (error)
            *error = sceneError;
        return nullptr;
    }
    scene->setOsgProjectSceneFeedback(feedback);
    scene->setMulitipleSelectionActionsAppliesToSingleItem(true);
    scene->setForceRepaintOnSegmentChange(false);
    const auto controller = scene->osgViewController();
    if (controller)
        controller->setAutoCleanupHostView(false);

    const auto label = project->lookupSegmentWithName(kKelvaneSegmentMouseClickLabel);
    const std::weak_ptr<BasicSegment> weakLabel = label;
    scene->registerOSGItemFactoryFor<GenericKeypressSegment>(
        nullptr,
        [weakLabel](const auto &segment, const auto &scene, const auto &undo,
                    const auto &master) -> std::shared_ptr<OSGMediaItem> {
            const auto labelSegment = weakLabel.lock();
            if (!labelSegment || segment != labelSegment)
                return nullptr;
            return KelvaneFadeOutTextItem::fadeOutTextItemWithSegment(segment, master, scene, undo);
        });
    scene->registerOSGItemFactoryFor<KelvaneRealtimeKeypressSegment>(
        nullptr,
        [](const auto &segment, const auto &scene, const auto &undo,
           const auto &master) -> std::shared_ptr<OSGMediaItem> {
            if (!std::dynamic_pointer_cast<TextSegment>(segment))
                return nullptr;
            return KelvaneRealtimeOSGKeypressItem::realtimeKeypressItemWithSegment(segment, master, scene, undo);
        });
    scene->registerOSGItemFactoryFor<RealtimeScreenSegment>(
        nullptr,
        [](const auto &segment, const auto &scene, const auto &undo,
           const auto &master) -> std::shared_ptr<OSGMediaItem> {
            auto item = OSGRealtimeScreenMediaItem::sampleBufferItemForSegment<OSGRealtimeScreenMediaItem>(
                segment, master, scene, undo);
            // The application's recording controller answers the pointer's
            // questions (none is made for it here).
            if (item && RecordingController::hasSharedController())
                item->setMouseCursorDataSource(RecordingController::sharedController()->liveCursorDataSource());
            return item;
        });

    OSGHostView *hostView = controller ? controller->hostView() : nullptr;
    if (hostView) {
        const QPointer<OSGHostView> weakView = hostView;
        const std::weak_ptr<OSGProjectScene> weakScene = scene;
        hostView->setOpenGLContextCreationHandler([weakView, weakScene] {
            const auto liveScene = weakScene.lock();
            if (!weakView || !liveScene)
                return;
            weakView->performBlockWithCGLContext(
                [liveScene](const plat::GLContextPtr &) { liveScene->synchronizeWithOpenSceneGraph(); });
            liveScene->makeOSGViewVisibleInstantly();
        });
        if (offline)
            hostView->recreateOpenGLContext(ScreenFrameUnion::screenForCGDirectDisplayID(targetScreen->displayID),
                                            true);
    }
    return scene;
}
