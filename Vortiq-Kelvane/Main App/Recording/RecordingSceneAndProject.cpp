#include "Recording/RecordingSceneAndProject.h"

#include "Presets/Preset.h"
#include "Recording/KelvaneAssetResolver.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingOSGHelper.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/UndoManager.h"

#include <osg/GLExtensions>
#include <osg/State>
#include <osgViewer/Viewer>

#include <cmath>
#include <vector>

const QString kKelvaneSegmentScreen = QStringLiteral("screencast");
const QString kKelvaneSegmentIOS = QStringLiteral("ios");
const QString kKelvaneSegmentCamera = QStringLiteral("camera");
const QString kKelvaneSegmentKeys = QStringLiteral("keys");
const QString kKelvaneSegmentImageWatermark = QStringLiteral("imageWatermark");
const QString kKelvaneSegmentTextWatermark = QStringLiteral("textWatermark");
const QString kKelvaneSegmentTimestampWatermark = QStringLiteral("timestampWatermark");
const QString kKelvaneSegmentStaticText = QStringLiteral("devicePlaceholderText");

namespace {

std::mutex &liveSceneProviderMutex()
{
    static std::mutex mutex;
    return mutex;
}

RecordingSceneAndProject::PreviewPositionProvider &liveScenePreviewProvider()
{
    static RecordingSceneAndProject::PreviewPositionProvider provider;
    return provider;
}

RecordingSceneAndProject::DeviceAvailabilityProvider &liveSceneDeviceProvider()
{
    static RecordingSceneAndProject::DeviceAvailabilityProvider provider;
    return provider;
}

QString liveSceneLocalized(const QString &text)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(text, text, QStringLiteral("Localizable")) : text;
}

// The main screen, or a 1920 x 1080 stand-in without an X server.
plat::ScreenPtr liveSceneMainScreen()
{
    if (auto screen = plat::ScreenList::shared().mainScreen())
        return screen;
    auto standIn = std::make_shared<plat::Screen>();
    standIn->frame = QRectF(0, 0, 1920, 1080);
    standIn->pixelBounds = QRect(0, 0, 1920, 1080);
    standIn->primary = true;
    return standIn;
}

// Tells the live scene object of its view's finished redraws and screen
// changes while the scene has no view delegate of its own.
class LiveSceneViewDelegate final : public OSGSceneViewDelegate
{
public:
    explicit LiveSceneViewDelegate(std::weak_ptr<RecordingSceneAndProject> live)
        : m_live(std::move(live))
    {}
    void redrawCompleted() override
    {
        if (const auto live = m_live.lock())
            live->osgProjectSceneRedrawCompleted();
    }
    void backingStoreChangedToScreen(QScreen *) override
    {
        if (const auto live = m_live.lock())
            live->osgHostViewScreenChanged();
    }

private:
    std::weak_ptr<RecordingSceneAndProject> m_live;
};

// The live picture is never faded in: once the scene has synchronised for
// the first time (on the main queue, after it was made), its black cover goes.
void showSceneOnceSynchronized(const std::weak_ptr<OSGProjectScene> &weakScene)
{
    const auto scene = weakScene.lock();
    if (!scene)
        return;
    if (!scene->yetToSynchronize()) {
        scene->makeOSGViewVisibleInstantly();
        return;
    }
    plat::DispatchQueue::main()->asyncAt(plat::HostClock::deadlineAfter(std::chrono::milliseconds(20)),
                                         [weakScene] { showSceneOnceSynchronized(weakScene); });
}

} // namespace

void RecordingSceneAndProject::setPreviewPositionProvider(PreviewPositionProvider provider)
{
    std::lock_guard lock(liveSceneProviderMutex());
    liveScenePreviewProvider() = std::move(provider);
}

void RecordingSceneAndProject::setIOSDeviceAvailabilityProvider(DeviceAvailabilityProvider provider)
{
    std::lock_guard lock(liveSceneProviderMutex());
    liveSceneDeviceProvider() = std::move(provider);
}

std::shared_ptr<RecordingSceneAndProject> RecordingSceneAndProject::recordingSceneWith(
    const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error)
{
    auto object = std::make_shared<RecordingSceneAndProject>(ConstructionKey());
    if (!object->initWith(preset, offline, error))
        return nullptr;
    return object;
}

namespace {

// Lets go of a live scene with its view, OpenGL objects and observations
// (main thread).
void releaseLiveScene(std::shared_ptr<OSGProjectScene> scene)
{
    std::vector<unsigned> contextIDs;
    if (const auto controller = scene->osgViewController()) {
        if (osgViewer::Viewer *viewer = controller->viewer()) {
            osgViewer::ViewerBase::Contexts contexts;
            viewer->getContexts(contexts, false);
            for (osg::GraphicsContext *context : contexts) {
                if (context && context->getState())
                    contextIDs.push_back(context->getState()->getContextID());
            }
        }
    }
    scene->cleanUp();
    scene.reset();
    // A view that never drew closes its context without one being current,
    // and the scene-graph library then keeps empty OpenGL entry points for
    // that context number, which the next context of that number would call.
    for (const unsigned id : contextIDs) {
        const osg::GLExtensions *extensions = osg::GLExtensions::Get(id, false);
        if (extensions && extensions->glVersion <= 0.0f)
            osg::GLExtensions::Set(id, nullptr);
    }
}

} // namespace

RecordingSceneAndProject::RecordingSceneAndProject(ConstructionKey) {}

RecordingSceneAndProject::~RecordingSceneAndProject()
{
    if (!m_scene)
        return;
    // The last reference can go on another thread (a series' task or a
    // capture queue holding the live scene). The scene's view and OpenGL
    // contexts belong to the main thread: they are let go there, without
    // waiting for it, since the main thread may itself be waiting for this
    // thread or its loop may have ended (then, the process ending, never).
    if (!plat::DispatchQueue::isMainThread()) {
        // Its sound rebuilds (on a queue of their own, never waiting for the
        // main thread) end here, with the last reference, as on the main
        // thread: one left running would go on into the end of the program.
        m_scene->cancelAudioReconstructions();
        m_scene->waitForAudioReconstructions();
        plat::DispatchQueue::main()->async(
            [scene = std::move(m_scene)]() mutable { releaseLiveScene(std::move(scene)); });
        return;
    }
    releaseLiveScene(std::move(m_scene));
}

bool RecordingSceneAndProject::initWith(const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error)
{
    if (!preset) {
        ErrorDomain::setError(error, "The preset is nil. Cannot continue.");
        return false;
    }
    if (!preset->project()) {
        ErrorDomain::setError(error, "The preset doesn't have a project. Cannot continue.");
        return false;
    }
    m_offline = offline;
    m_resolver = std::make_shared<KelvaneAssetResolver>();
    if (!setPresetAndSynchronizeToProject(preset, error))
        return false;
    return setOffline(offline, error);
}

std::shared_ptr<Project> RecordingSceneAndProject::project() const { return m_preset ? m_preset->project() : nullptr; }

bool RecordingSceneAndProject::isSceneOffline() const { return m_scene && m_scene->offline(); }

std::shared_ptr<OSGProjectSceneFeedback> RecordingSceneAndProject::feedback() const
{
    std::lock_guard lock(m_feedbackMutex);
    return m_feedback.lock();
}

void RecordingSceneAndProject::setFeedback(const std::shared_ptr<OSGProjectSceneFeedback> &feedback)
{
    std::lock_guard lock(m_feedbackMutex);
    m_feedback = feedback;
}

std::shared_ptr<BasicSegment> RecordingSceneAndProject::lookup(const QString &name) const
{
    const auto live = project();
    return live ? live->lookupSegmentWithName(name) : nullptr;
}

bool RecordingSceneAndProject::addLiveSegment(const std::shared_ptr<BasicSegment> &segment, const QString &name,
                                              int zOrder, plat::ErrorPtr *error)
{
    const auto live = project();
    if (!live || !segment) {
        ErrorDomain::setError(error, "Cannot add the live segment %@: no project", name);
        return false;
    }
    segment->setName(name);
    return live->addSegmentWithZOrder(segment, zOrder, error);
}

void RecordingSceneAndProject::hideLiveSegments(Project &project)
{
    for (const auto &segment : project.segments()) {
        segment->setVisible(false);
        setIsSelectable(segment, false);
    }
}

// --- Switching the preset -------------------------------------------------------------

bool RecordingSceneAndProject::setPresetAndSynchronizeToProject(const std::shared_ptr<Preset> &preset,
                                                                plat::ErrorPtr *error)
{
    if (preset && preset == m_preset)
        return synchronizeProjectFromPreset(error);
    if (!preset) {
        // The old preset's project is archived with it: its segments are
        // hidden, never removed, so the user's overlays come back with it.
        if (const auto old = project()) {
            hideLiveSegments(*old);
            if (m_scene)
                m_scene->forceFullOSGSyncrhonize();
        }
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No preset?");
    }
    m_preset = preset;
    if (!preset)
        return true;

    const auto live = preset->project();
    if (!live) {
        ErrorDomain::setError(error, "The preset doesn't have a project. Cannot continue.");
        return false;
    }
    live->setAssetManager(AssetManager::assetManagerUsingResolver(m_resolver));
    live->setUndoManager(std::make_shared<plat::UndoManager>());
    std::weak_ptr<RecordingSceneAndProject> weakSelf = weak_from_this();
    std::weak_ptr<Preset> weakPreset = preset;
    live->resolveAssetsWithCompletionHandler([weakSelf, weakPreset](bool, const plat::ErrorPtr &, const QVariantMap &) {
        const auto self = weakSelf.lock();
        if (self && self->m_preset == weakPreset.lock())
            self->synchronizeProjectFromPreset(nullptr);
    });
    if (!synchronizeProjectFromPreset(error))
        return false;

    plat::ScreenPtr target = preset->captureFromDisplay() ? preset->selectedScreen() : nullptr;
    if (!target)
        target = liveSceneMainScreen();
    QLXLogInArea(kLoggingCapture, kQLXLogFlagInfo, kQLXLogAsync, "Target screen frame: %@", target->frame);

    auto scene = RecordingOSGHelper::setupOSGSceneForProject(live, target, m_offline, weak_from_this(), error);
    if (!scene)
        return false;
    if (m_scene && m_scene != scene)
        m_scene->cleanUp();
    m_scene = scene;
    showSceneOnceSynchronized(scene);
    const auto controller = scene->osgViewController();
    if (OSGHostView *view = controller ? controller->hostView() : nullptr; view && !view->sceneViewDelegate()) {
        m_viewDelegate = std::make_shared<LiveSceneViewDelegate>(weak_from_this());
        view->setSceneViewDelegate(m_viewDelegate);
    }
    return true;
}

// --- Synchronising ----------------------------------------------------------------------

bool RecordingSceneAndProject::synchronizeProjectFromPreset(plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto live = project();
    if (!preset || !live) {
        ErrorDomain::setError(error, "The preset doesn't have a project. Cannot continue.");
        return false;
    }
    const bool fromDisplay = preset->captureFromDisplay();
    std::shared_ptr<ZephroRect> screenRect;
    bool deviceAvailable = false;
    const QSizeF deviceSize = preset->lastKnownIOSDeviceScreenSize();
    if (fromDisplay) {
        screenRect = preset->selectedAreaRect();
    } else if (deviceSize.isEmpty()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to get screen size of connected iOS device for scene.");
        const auto screen = liveSceneMainScreen();
        screenRect = ZephroRect::rectWithPixels(screen->frame, screen->backingScaleFactor, 1.0);
    } else {
        screenRect = ZephroRect::rectWithPixels(QRectF(QPointF(0, 0), deviceSize), 1.0, 1.0);
        DeviceAvailabilityProvider available;
        {
            std::lock_guard lock(liveSceneProviderMutex());
            available = liveSceneDeviceProvider();
        }
        if (available)
            deviceAvailable = available();
        else if (RecordingController::hasSharedController())
            deviceAvailable = RecordingController::sharedController()->iOSDeviceScreenIsAvailable();
    }
    if (!screenRect) {
        ErrorDomain::setError(error, "The preset has no capture area. Cannot continue.");
        return false;
    }
    live->withUndoDisabled([&] {
        live->setRecordedScreenAndReinitializeCanvasSizeTo(screenRect);
        live->resetCropArea();
    });

    if (!updateScreencastSegment(error))
        return false;
    if (!updateIOSSegment(deviceAvailable, error))
        return false;
    if (!updateCameraSegment(false, error))
        return false;
    if (!updateKeypressSegment(error))
        return false;
    if (!updateMouseLabelVisualization(error))
        return false;
    if (!updateTextWatermark(error))
        return false;
    if (!live->resolutionInProgress() && !updateImageWatermark(error))
        return false;
    if (!updateTimestampWatermark(error))
        return false;

    const QString placeholder = (fromDisplay || deviceAvailable)
                                    ? QString()
                                    : liveSceneLocalized(QStringLiteral("Waiting for device..."));
    const auto canvas = live->projectCanvasSize();
    if (!updateStaticText(placeholder, 1.0f, canvas ? canvas->sizeInPoints() : QSizeF(), error))
        return false;

    if (!m_scene)
        return true;
    if (const auto controller = m_scene->osgViewController())
        controller->setAdjustVerticalHeightOnTargetPixelsBuffersIfRequired(
            preset->outputVideoSizeNeedsVerticalHeightAdjustment());
    m_scene->setColourCorrectionMode(m_offline ? 8 : 4);
    if (m_offline) {
        QSizeF encodingSize = preset->encodingSizeInPixels();
        if (encodingSize.isEmpty())
            encodingSize = liveSceneMainScreen()->frame.size();
        // The movie's encoders take even sizes only.
        encodingSize = QSizeF(std::floor(encodingSize.width() / 2) * 2, std::floor(encodingSize.height() / 2) * 2);
        if (!m_scene->prepareForEncoding(plat::MediaTime::zero(), encodingSize, error))
            return false;
    } else {
        m_scene->encodingCompleted();
    }
    m_scene->synchronizeWithOpenSceneGraph();
    return true;
}

// --- Scene state ----------------------------------------------------------------------------

bool RecordingSceneAndProject::setOffline(bool offline, plat::ErrorPtr *error)
{
    m_offline = offline;
    if (m_scene && !m_scene->setOffline(offline, error))
        return false;
    if (const auto item = screenMediaItem()) {
        if (offline)
            item->hideCover();
        else
            item->showCover();
    }
    return true;
}

std::shared_ptr<OSGRealtimeScreenMediaItem> RecordingSceneAndProject::screenMediaItem() const
{
    const auto segment = lookup(kKelvaneSegmentScreen);
    if (!segment || !m_scene)
        return nullptr;
    return std::dynamic_pointer_cast<OSGRealtimeScreenMediaItem>(m_scene->findOSGMediaItemForSegment(segment));
}

void RecordingSceneAndProject::updateCoverPosition()
{
    if (m_offline || !m_preset || !m_preset->captureFromDisplay())
        return;
    const auto item = screenMediaItem();
    if (!item)
        return;
    PreviewPositionProvider provider;
    {
        std::lock_guard lock(liveSceneProviderMutex());
        provider = liveScenePreviewProvider();
    }
    const QRectF preview = provider ? provider() : QRectF();
    if (preview.isEmpty()) {
        item->hideCover();
        return;
    }
    const auto screen = m_preset->selectedScreen();
    QPointF origin = preview.topLeft();
    if (screen)
        origin -= screen->frame.topLeft();
    origin -= m_preset->selectedArea().topLeft();
    item->updateCoverPositionForPreviewPosition(QRectF(origin, preview.size()));
}

// --- Feedback -------------------------------------------------------------------------------

void RecordingSceneAndProject::osgProjectSceneRedrawCompleted()
{
    if (const auto receiver = feedback())
        receiver->osgProjectSceneRedrawCompleted();
}

void RecordingSceneAndProject::updatePlayheadPositionBasedONAVPlayerPositionChange()
{
    if (const auto receiver = feedback())
        receiver->updatePlayheadPositionBasedONAVPlayerPositionChange();
}

void RecordingSceneAndProject::osgHostViewScreenChanged() { synchronizeProjectFromPreset(nullptr); }
