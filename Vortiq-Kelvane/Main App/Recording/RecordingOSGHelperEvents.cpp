// The input overlays of the live scene: click markers under the pointer,
// the label near it that names the click or the key, and their release.
#include "Recording/RecordingOSGHelper.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Recording/KelvaneLiveTextItems.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEvent.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/Uniform>

#include <algorithm>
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

// Draws through another callback (or plainly) and counts its draws (render
// thread: no lock, no allocation).
class CountDrawsCallback : public osg::Drawable::DrawCallback
{
public:
    explicit CountDrawsCallback(osg::Drawable::DrawCallback *inner)
        : m_inner(inner)
    {}
    void drawImplementation(osg::RenderInfo &renderInfo, const osg::Drawable *drawable) const override
    {
        if (m_inner)
            m_inner->drawImplementation(renderInfo, drawable);
        else
            drawable->drawImplementation(renderInfo);
        m_draws.fetch_add(1, std::memory_order_release);
    }
    int draws() const { return m_draws.load(std::memory_order_acquire); }

private:
    osg::ref_ptr<osg::Drawable::DrawCallback> m_inner;
    mutable std::atomic<int> m_draws {0};
};

// Hangs a primer under the item until its drawing was drawn `draws` times,
// or for RecordingOSGHelper::kClickPrimerSeconds; false (logged) when it
// cannot be added.
bool addPrimer(OSGProjectScene &scene, osg::Node &primer, const OSGMediaItemPtr &item,
               const osg::ref_ptr<CountDrawsCallback> &drawn, int draws)
{
    const plat::HostClock::Ticks until = plat::HostClock::now()
                                         + plat::HostClock::fromSeconds(RecordingOSGHelper::kClickPrimerSeconds);
    plat::ErrorPtr error;
    if (scene.addRealtimeNodeToGraph(
            &primer, item, [drawn, draws, until] { return drawn->draws() >= draws || plat::HostClock::now() >= until; },
            &error))
        return true;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Couldn't add the %@ to the OSG graph, %@",
           QString::fromLatin1(primer.getName().c_str()), error);
    return false;
}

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
    const osg::ref_ptr<CountDrawsCallback> note = new CountDrawsCallback(nullptr);
    quad->setDrawCallback(note.get());
    return addPrimer(*scene, *marker, item, note, 1);
}

namespace {

// Once its picture was drawn, marks it changed: it is drawn again as a
// label's picture is after a key press, through an update of the texture
// rather than its first upload (update traversal, main thread).
class ChangePictureOnceDrawn : public osg::NodeCallback
{
public:
    ChangePictureOnceDrawn(osg::Image *picture, const CountDrawsCallback *drawn)
        : m_picture(picture)
        , m_drawn(drawn)
    {}
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override
    {
        if (!m_changed && m_drawn->draws() >= 1) {
            m_picture->dirty();
            m_changed = true;
        }
        traverse(node, visitor);
    }

private:
    osg::ref_ptr<osg::Image> m_picture;
    osg::ref_ptr<const CountDrawsCallback> m_drawn;
    bool m_changed = false;
};

// The opacity a label primer is drawn at: a texel times it is under a
// quarter of an 8-bit level, so every fragment is written as clear, and a
// blend that keeps the target under a clear source leaves every pixel.
// Only 0 would let the label's draw be left out; the renderer prepares the
// same drawing for any other opacity.
constexpr float kLabelPrimerOpacity = 1.0f / 1024.0f;

// A picture of `like`'s size and layout (8-bit, four channels), opaque
// white over its lower left quarter and clear elsewhere, as a label's
// letters are painted on a clear ground. Null for another layout.
osg::ref_ptr<osg::Image> labelPrimerPicture(const osg::Image &like)
{
    if (like.s() < 2 || like.t() < 2 || like.getPixelSizeInBits() != 32 || like.r() != 1)
        return nullptr;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    picture->allocateImage(like.s(), like.t(), 1, like.getPixelFormat(), like.getDataType(), like.getPacking());
    if (!picture->data())
        return nullptr;
    picture->setInternalTextureFormat(like.getInternalTextureFormat());
    picture->setDataVariance(osg::Object::DYNAMIC);
    const unsigned int rowBytes = picture->getRowSizeInBytes();
    for (int row = 0; row < picture->t(); ++row) {
        unsigned char *bytes = picture->data(0, row);
        std::fill(bytes, bytes + rowBytes, 0);
        if (row < picture->t() / 2)
            std::fill(bytes, bytes + std::size_t(picture->s() / 2) * 4, 0xff);
    }
    return picture;
}

bool primeLabelItem(const std::shared_ptr<OSGProjectScene> &scene, const std::shared_ptr<OSGImageMediaItem> &item)
{
    osg::Geode *visible = item ? item->visibleObject() : nullptr;
    osg::Drawable *drawable = visible && visible->getNumDrawables() == 1 ? visible->getDrawable(0) : nullptr;
    osg::Geometry *quad = drawable ? drawable->asGeometry() : nullptr;
    osg::StateSet *state = visible ? visible->getStateSet() : nullptr;
    const auto *texture = dynamic_cast<const osg::Texture2D *>(item ? item->getTexture() : nullptr);
    const osg::Image *image = texture ? texture->getImage() : nullptr;
    const osg::ref_ptr<osg::Image> picture = image ? labelPrimerPicture(*image) : nullptr;
    if (!quad || !state || !picture)
        return false;
    // The label's quad, through the label's own draw callback, under the
    // label's own state (shared, so it stays what the label's draws see)
    // but for the texture and the opacity, which the quad's state puts in
    // their place.
    osg::ref_ptr<osg::Geometry> copy = new osg::Geometry(*quad, osg::CopyOp::SHALLOW_COPY);
    const osg::ref_ptr<CountDrawsCallback> counted = new CountDrawsCallback(quad->getDrawCallback());
    copy->setDrawCallback(counted.get());
    copy->setName(RecordingOSGHelper::kLabelPrimerName);
    osg::ref_ptr<osg::Texture2D> primerTexture = new osg::Texture2D(*texture, osg::CopyOp::SHALLOW_COPY);
    primerTexture->setImage(picture.get());
    const osg::StateSet *own = quad->getStateSet();
    osg::ref_ptr<osg::StateSet> primerState = own ? new osg::StateSet(*own, osg::CopyOp::SHALLOW_COPY)
                                                  : new osg::StateSet;
    primerState->setTextureAttributeAndModes(0, primerTexture.get(), osg::StateAttribute::ON);
    primerState->addUniform(new osg::Uniform("opacity", kLabelPrimerOpacity));
    copy->setStateSet(primerState.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(RecordingOSGHelper::kLabelPrimerName);
    geode->setStateSet(state);
    geode->addDrawable(copy.get());
    geode->setUpdateCallback(new ChangePictureOnceDrawn(picture.get(), counted.get()));
    return addPrimer(*scene, *geode, item, counted, 2);
}

} // namespace

bool RecordingOSGHelper::primeLabelDrawing(const Preset &preset, const std::shared_ptr<OSGProjectScene> &scene,
                                           const std::shared_ptr<Project> &project)
{
    if (!scene || !project || !preset.captureFromDisplay())
        return false;
    bool primed = false;
    if (preset.visualiseKeyPresses()) {
        const auto keys = project->lookupSegmentWithName(kKelvaneSegmentKeys);
        if (keys)
            primed |= primeLabelItem(
                scene, std::dynamic_pointer_cast<OSGImageMediaItem>(scene->findOSGMediaItemForSegment(keys)));
    }
    if (preset.showMouseClickModifiers() || preset.showMouseClickName() || preset.showMouseClickCount()
        || preset.showKeypressesNearMouse())
        primed |= primeLabelItem(scene, liveLabelItem(scene, project));
    return primed;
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
