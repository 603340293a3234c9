// The recording controller's live input overlays: every tapped mouse and
// keyboard event of a display preset becomes overlay work of the live scene,
// queued on the main queue in event order, and the live screen item's
// questions about the pointer are answered here.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/KelvaneLiveTextItems.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"
#include "QLXSharedEditing/Source/Visualization/RealtimeMouseCursorManager.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEvent.h"

namespace {

bool animationIsMouseButtonEvent(const plat::InputEvent &event)
{
    switch (event.type) {
    case plat::InputEventType::LeftMouseDown:
    case plat::InputEventType::LeftMouseUp:
    case plat::InputEventType::RightMouseDown:
    case plat::InputEventType::RightMouseUp:
    case plat::InputEventType::OtherMouseDown:
    case plat::InputEventType::OtherMouseUp: return true;
    default: return false;
    }
}

bool animationIsMouseDown(const plat::InputEvent &event)
{
    return event.type == plat::InputEventType::LeftMouseDown || event.type == plat::InputEventType::RightMouseDown
           || event.type == plat::InputEventType::OtherMouseDown;
}

bool animationIsMoveOrDrag(const plat::InputEvent &event)
{
    return event.type == plat::InputEventType::MouseMoved || event.type == plat::InputEventType::LeftMouseDragged
           || event.type == plat::InputEventType::RightMouseDragged
           || event.type == plat::InputEventType::OtherMouseDragged;
}

// Answers the live screen item's pointer questions for the controller
// without keeping it alive.
class LiveCursorSource final : public MouseCursorDataSource
{
public:
    explicit LiveCursorSource(std::weak_ptr<RecordingController> controller)
        : m_controller(std::move(controller))
    {}
    QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const override
    {
        const auto controller = m_controller.lock();
        return controller ? controller->convertPointFromGlobalToScreencastCoords(globalPoint, timeInSeconds)
                          : globalPoint;
    }
    double currentCursorTimeInSeconds() const override
    {
        const auto controller = m_controller.lock();
        return controller ? controller->currentCursorTimeInSeconds() : 0.0;
    }
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override { return plat::MediaTime::invalid(); }
    std::shared_ptr<MouseCursorManager> cursorManager() const override
    {
        const auto controller = m_controller.lock();
        return controller ? controller->mouseCursorManager() : nullptr;
    }
    bool cursorVisible() const override
    {
        const auto controller = m_controller.lock();
        const auto preset = controller ? controller->recordingPreset() : nullptr;
        return preset && preset->showMousePointer();
    }
    float cursorOpacity() const override
    {
        const auto controller = m_controller.lock();
        const auto preset = controller ? controller->recordingPreset() : nullptr;
        return preset && preset->captureFromDisplay() && preset->showMousePointer() ? 1.0f : 0.0f;
    }
    double recordingScaleFactor() const override
    {
        const auto controller = m_controller.lock();
        const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
        const auto project = live ? live->project() : nullptr;
        return project ? project->recordingScaleFactor() : 1.0;
    }

private:
    std::weak_ptr<RecordingController> m_controller;
};

} // namespace

std::shared_ptr<MouseCursorDataSource> RecordingController::liveCursorDataSource()
{
    if (!m_liveCursorSource)
        m_liveCursorSource = std::make_shared<LiveCursorSource>(weak_from_this());
    return m_liveCursorSource;
}

MetadataRecorder::EventHandler RecordingController::realtimeEventHandler()
{
    std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    return [weakSelf](const plat::InputEventPtr &event) {
        if (!event)
            return;
        // Overlays change only between drawn frames: the work waits for the
        // main queue, in event order.
        plat::DispatchQueue::main()->async([weakSelf, event] {
            if (const auto self = weakSelf.lock())
                self->handleRealtimeEvent(*event);
        });
    };
}

void RecordingController::handleRealtimeEvent(const plat::InputEvent &event)
{
    const auto preset = recordingPreset();
    if (!preset || !preset->captureFromDisplay())
        return;
    const bool keyStripEvent = event.type == plat::InputEventType::KeyDown
                               || event.type == plat::InputEventType::FlagsChanged;
    if (isPaused()) {
        // The strip keeps up with the modifier keys even while paused.
        if (preset->visualiseKeyPresses() && event.type == plat::InputEventType::FlagsChanged)
            storeRealtimeKeydownEvent(event);
        return;
    }
    if (animationIsMouseButtonEvent(event)) {
        const bool down = animationIsMouseDown(event);
        if (preset->animateMouseClicks() && down)
            insertClickAnimation(event);
        if (!down)
            notifyMouseAnimatorsOfButtonUpEvent(event);
        if ((preset->showMouseClickModifiers() || preset->showMouseClickName() || preset->showMouseClickCount())
            && down)
            updateMouseLabelSegmentForClick(event);
        if (mouseClickSoundsEnabled() && preset->makeSoundOnMouseClick()) {
            const auto &sound = down ? mouseClickDownSound() : mouseClickUpSound();
            if (sound)
                sound->play();
        }
        return;
    }
    if (animationIsMoveOrDrag(event)) {
        updateMouseMovement(event);
        return;
    }
    if (keyStripEvent) {
        if (preset->visualiseKeyPresses())
            storeRealtimeKeydownEvent(event);
        if (event.type == plat::InputEventType::KeyDown && preset->showKeypressesNearMouse() && !event.isARepeat)
            updateMouseLabelSegmentForKeypress(event);
        return;
    }
    if (event.type == plat::InputEventType::KeyUp && preset->showKeypressesNearMouse())
        notifKeyboardAnimatorsOfButtonUpEvent(event);
}

void RecordingController::storeRealtimeKeydownEvent(const plat::InputEvent &event)
{
    const std::shared_ptr<KeypressStringConstuctor> constructor = keypressConstructor();
    const MetadataRecorderEventPtr recorded = MetadataRecorderEvent::recorderEventFromInputEvent(event);
    if (!constructor || !recorded)
        return;
    if (!constructor->constructionHandler()) {
        const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
        constructor->setConstructionHandler([weakSelf](const QString &text, bool updated, double) {
            const auto self = weakSelf.lock();
            if (!self || !updated)
                return;
            const auto live = self->recordingSceneAndProject();
            const auto project = live ? live->project() : nullptr;
            const auto scene = live ? live->scene() : nullptr;
            if (!project || !scene)
                return;
            const auto keys = project->lookupSegmentsWithName(kKelvaneSegmentKeys);
            if (keys.empty())
                return;
            const auto item = std::dynamic_pointer_cast<KelvaneRealtimeOSGKeypressItem>(
                scene->findOSGMediaItemForSegment(keys.front()));
            const auto segment = std::dynamic_pointer_cast<TextSegment>(keys.front());
            if (!item || !segment)
                return;
            item->anotherKeyWasPressed();
            // The newest keys stay; the oldest drop off on the left.
            const std::optional<QString> shown = item->limitTextToCoreTextFrame(text);
            segment->setText(shown.value_or(QString()));
        });
    }
    constructor->processNextKeypressEvent(*recorded);
}

void RecordingController::insertClickAnimation(const plat::InputEvent &event)
{
    const auto live = recordingSceneAndProject();
    const auto preset = recordingPreset();
    if (live && preset)
        RecordingOSGHelper::insertClickAnimationWithEvent(event, *preset, live->scene(), live->project(),
                                                          metadataRecorder());
}

void RecordingController::notifyMouseAnimatorsOfButtonUpEvent(const plat::InputEvent &event)
{
    if (const auto live = recordingSceneAndProject())
        RecordingOSGHelper::notifyExistingAnimationsOfMouseUp(event, live->scene(), live->project());
}

void RecordingController::notifKeyboardAnimatorsOfButtonUpEvent(const plat::InputEvent &event)
{
    if (const auto live = recordingSceneAndProject())
        RecordingOSGHelper::notifyExistingAnimationsOfKeyUp(event, live->scene(), live->project());
}

void RecordingController::notifyMouseAndKeyboardAnimatorsOfUp()
{
    if (const auto live = recordingSceneAndProject())
        RecordingOSGHelper::notifyExistingAnimationsOfMouseAndKeyUp(live->scene(), live->project());
}

void RecordingController::updateMouseLabelSegmentForClick(const plat::InputEvent &event)
{
    const auto live = recordingSceneAndProject();
    const auto preset = recordingPreset();
    if (live && preset)
        RecordingOSGHelper::updateMouseLabelSegmentForClick(event, *preset, live->scene(), live->project());
}

void RecordingController::updateMouseLabelSegmentForKeypress(const plat::InputEvent &event)
{
    const auto live = recordingSceneAndProject();
    const auto preset = recordingPreset();
    if (live && preset)
        RecordingOSGHelper::updateMouseLabelSegmentForKeypress(event, *preset, live->scene(), live->project());
}

void RecordingController::updateMouseMovement(const plat::InputEvent &event)
{
    const auto live = recordingSceneAndProject();
    const auto preset = recordingPreset();
    if (live && preset)
        RecordingOSGHelper::updateMouseMovement(event, *preset, live->scene(), live->project(), metadataRecorder());
}

QPointF RecordingController::convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double) const
{
    const auto &metadata = metadataRecorder();
    const auto first = metadata ? metadata->firstScreenEvent() : nullptr;
    const QRectF frame = first ? first->screenFrame() : QRectF();
    const auto screenRect = first ? first->screenRect() : nullptr;
    const auto recorded = ZephroRect::rectWithPoints(frame, screenRect ? screenRect->backingScale() : 1.0, 1.0);
    const QPointF mapped = metadata ? metadata->scaleGlobalLocationToCurrentScreen(globalPoint) : globalPoint;
    const auto crop = first ? first->cropRect() : nullptr;
    return OSGUtils::convertFromPointToSegmentLocal(mapped, recorded.get(), true,
                                                    crop ? crop->rectInPoints() : QRectF(), *QLXVector3::identity());
}

double RecordingController::currentCursorTimeInSeconds() const
{
    const auto &metadata = metadataRecorder();
    const double now = plat::HostClock::toSeconds(plat::HostClock::now());
    return metadata ? now - metadata->startTimeOfRecording() : now;
}
