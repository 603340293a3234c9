// The input overlays of the live scene: click markers under the pointer,
// the label near it that names the click or the key, and their release.
#include "Recording/RecordingOSGHelper.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Recording/KelvaneLiveTextItems.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEvent.h"

#include <osg/Geode>
#include <osg/MatrixTransform>

#include <atomic>

namespace {

bool liveEventIsMouseDown(const plat::InputEvent &event)
{
    return event.type == plat::InputEventType::LeftMouseDown || event.type == plat::InputEventType::RightMouseDown
           || event.type == plat::InputEventType::OtherMouseDown;
}

bool liveEventIsMouseUp(const plat::InputEvent &event)
{
    return event.type == plat::InputEventType::LeftMouseUp || event.type == plat::InputEventType::RightMouseUp
           || event.type == plat::InputEventType::OtherMouseUp;
}

bool liveEventIsDrag(const plat::InputEvent &event)
{
    return event.type == plat::InputEventType::LeftMouseDragged || event.type == plat::InputEventType::RightMouseDragged
           || event.type == plat::InputEventType::OtherMouseDragged;
}

std::shared_ptr<KelvaneFadeOutTextItem> liveLabelItem(const std::shared_ptr<OSGProjectScene> &scene,
                                                      const std::shared_ptr<Project> &project)
{
    const auto label = project ? project->lookupSegmentWithName(kKelvaneSegmentMouseClickLabel) : nullptr;
    if (!label || !scene)
        return nullptr;
    return std::dynamic_pointer_cast<KelvaneFadeOutTextItem>(scene->findOSGMediaItemForSegment(label));
}

} // namespace

std::optional<QPointF> RecordingOSGHelper::livePointerPosition(const Preset &preset,
                                                               const std::shared_ptr<OSGProjectScene> &scene,
                                                               const std::shared_ptr<Project> &project,
                                                               const std::shared_ptr<MetadataRecorder> &metadata)
{
    const auto screencast = project ? project->lookupSegmentWithName(kKelvaneSegmentScreen) : nullptr;
    if (!screencast || !scene)
        return std::nullopt;
    QPointF point = plat::ScreenList::shared().mouseLocation();
    QRectF firstFrame;
    if (metadata) {
        point = metadata->scaleGlobalLocationToCurrentScreen(point);
        if (const auto first = metadata->firstScreenEvent())
            firstFrame = first->screenFrame();
    }
    point = convertPointFromGlobalToScreenFrame(point, firstFrame);
    const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(scene->findOSGMediaItemForSegment(screencast));
    if (!item)
        return std::nullopt;
    return item->convertPointFromScreenToOSGItem(point, preset.selectedArea());
}

void RecordingOSGHelper::insertClickAnimationWithEvent(const plat::InputEvent &event, const Preset &preset,
                                                       const std::shared_ptr<OSGProjectScene> &scene,
                                                       const std::shared_ptr<Project> &project,
                                                       const std::shared_ptr<MetadataRecorder> &metadata)
{
    if (liveEventIsMouseUp(event))
        notifyExistingAnimationsOfMouseUp(event, scene, project);
    if (!preset.animateMouseClicks() && !preset.showMouseClickModifiers() && !preset.showMouseClickName()
        && !preset.showMouseClickCount())
        return;
    const QString style = Capabilities::verifyMouseClickAnimationIdentifier(
        preset.animateMouseClicksAnimationIdentifier());
    const auto position = livePointerPosition(preset, scene, project, metadata);
    if (!position)
        return;
    std::function<bool()> expiryTest;
    const auto marker = createMouseAnimationNode(style, *position, kClickAnimationSeconds,
                                                 preset.mouseClickAnimationColor(), &expiryTest);
    if (!marker)
        return;
    const auto screencast = project->lookupSegmentWithName(kKelvaneSegmentScreen);
    plat::ErrorPtr error;
    if (!scene->addRealtimeNodeToGraph(marker.get(), scene->findOSGMediaItemForSegment(screencast), expiryTest, &error))
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Couldn't add the mouse click anim %@ to the OSG graph, %@", style,
               error);
}

namespace {

// Draws its drawable and notes that it did (render thread: no lock, no
// allocation).
class NoteDrawnCallback : public osg::Drawable::DrawCallback
{
public:
    void drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const override
    {
        drawable->drawImplementation(renderInfo);
        m_drawn.store(true, std::memory_order_release);
    }
    bool drawn() const { return m_drawn.load(std::memory_order_acquire); }

private:
    mutable std::atomic<bool> m_drawn {false};
};

} // namespace

bool RecordingOSGHelper::primeClickMarkerDrawing(const Preset &preset, const std::shared_ptr<OSGProjectScene> &scene,
                                                 const std::shared_ptr<Project> &project)
{
    if (!preset.animateMouseClicks() || !scene || !project)
        return false;
    const auto screencast = project->lookupSegmentWithName(kKelvaneSegmentScreen);
    const OSGMediaItemPtr item = screencast ? scene->findOSGMediaItemForSegment(screencast) : nullptr;
    if (!item)
        return false;
    const QString style = Capabilities::verifyMouseClickAnimationIdentifier(
        preset.animateMouseClicksAnimationIdentifier());
    // Clear: every component of its colour is 0, so under its blending
    // (ONE, ONE_MINUS_SRC_ALPHA) every pixel stays as it was.
    const osg::ref_ptr<osg::MatrixTransform> marker = createMouseAnimationNode(
        style, QPointF(0, 0), kClickAnimationSeconds, QColor(0, 0, 0, 0), nullptr);
    osg::Geode *geode = marker && marker->getNumChildren() == 1 ? marker->getChild(0)->asGeode() : nullptr;
    osg::Drawable *quad = geode && geode->getNumDrawables() == 1 ? geode->getDrawable(0) : nullptr;
    if (!quad)
        return false;
    marker->setName(kClickPrimerName);
    geode->setName(kClickPrimerName);
    quad->setName(kClickPrimerName);
    const osg::ref_ptr<NoteDrawnCallback> note = new NoteDrawnCallback;
    quad->setDrawCallback(note.get());
    const plat::HostClock::Ticks until = plat::HostClock::now() + plat::HostClock::fromSeconds(kClickPrimerSeconds);
    plat::ErrorPtr error;
    if (!scene->addRealtimeNodeToGraph(
            marker.get(), item, [note, until] { return note->drawn() || plat::HostClock::now() >= until; }, &error)) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Couldn't add the click marker primer to the OSG graph, %@", error);
        return false;
    }
    return true;
}

void RecordingOSGHelper::notifyExistingAnimationsOfMouseUp(const plat::InputEvent &event,
                                                           const std::shared_ptr<OSGProjectScene> &scene,
                                                           const std::shared_ptr<Project> &project)
{
    if (scene)
        notifyExistingAnimationsOfMouseUp(scene->getSceneRoot());
    fadeOutMouseLabelSegmentForEvent(event, scene, project);
}

void RecordingOSGHelper::notifyExistingAnimationsOfKeyUp(const plat::InputEvent &event,
                                                         const std::shared_ptr<OSGProjectScene> &scene,
                                                         const std::shared_ptr<Project> &project)
{
    fadeOutMouseLabelSegmentForEvent(event, scene, project);
}

void RecordingOSGHelper::notifyExistingAnimationsOfMouseAndKeyUp(const std::shared_ptr<OSGProjectScene> &scene,
                                                                 const std::shared_ptr<Project> &project)
{
    if (scene)
        notifyExistingAnimationsOfMouseUp(scene->getSceneRoot());
    fadeOutMouseLabelSegment(true, true, scene, project);
}

void RecordingOSGHelper::fadeOutMouseLabelSegmentForEvent(const plat::InputEvent &event,
                                                          const std::shared_ptr<OSGProjectScene> &scene,
                                                          const std::shared_ptr<Project> &project)
{
    fadeOutMouseLabelSegment(liveEventIsMouseUp(event), event.type == plat::InputEventType::KeyUp, scene, project);
}

void RecordingOSGHelper::fadeOutMouseLabelSegment(bool isMouseUp, bool isKeyUp,
                                                  const std::shared_ptr<OSGProjectScene> &scene,
                                                  const std::shared_ptr<Project> &project)
{
    const auto item = liveLabelItem(scene, project);
    if (!item)
        return;
    if (isMouseUp)
        item->mouseWasReleased();
    if (isKeyUp)
        item->keyWasReleased();
}

void RecordingOSGHelper::updateMouseLabelSegmentForClick(const plat::InputEvent &event, const Preset &preset,
                                                         const std::shared_ptr<OSGProjectScene> &scene,
                                                         const std::shared_ptr<Project> &project)
{
    MouseLabelOptions options;
    options.showMouseClickModifiers = preset.showMouseClickModifiers();
    options.showMouseClickName = preset.showMouseClickName();
    options.showMouseClickCount = preset.showMouseClickCount();
    updateMouseLabelSegmentWithText(labelTextForClick(event, options), event, scene, project);
}

void RecordingOSGHelper::updateMouseLabelSegmentForKeypress(const plat::InputEvent &event, const Preset &,
                                                            const std::shared_ptr<OSGProjectScene> &scene,
                                                            const std::shared_ptr<Project> &project)
{
    updateMouseLabelSegmentWithText(labelTextForKeypress(event), event, scene, project);
}

void RecordingOSGHelper::updateMouseLabelSegmentWithText(const QString &text, const plat::InputEvent &event,
                                                         const std::shared_ptr<OSGProjectScene> &scene,
                                                         const std::shared_ptr<Project> &project)
{
    if (!project || !updateMouseLabelSegmentWithText(text, *project))
        return;
    const auto item = liveLabelItem(scene, project);
    if (!item)
        return;
    if (liveEventIsMouseDown(event))
        item->mouseWasClicked();
    else if (event.type == plat::InputEventType::KeyDown)
        item->keyWasPressed();
}

void RecordingOSGHelper::updateMouseMovement(const plat::InputEvent &event, const Preset &preset,
                                             const std::shared_ptr<OSGProjectScene> &scene,
                                             const std::shared_ptr<Project> &project,
                                             const std::shared_ptr<MetadataRecorder> &metadata)
{
    const auto position = livePointerPosition(preset, scene, project, metadata);
    if (!position)
        return;
    updateMouseLabelSegmentPosition(*position, *project);
    if (liveEventIsDrag(event))
        updateMouseAnimationPosition(*position, scene->getSceneRoot());
}
