#include "QLXSharedEditing/Source/OSG/Media Items/OSGKeypressesMediaItem.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"

#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <cmath>

OSGKeypressesMediaItem::OSGKeypressesMediaItem(ConstructionKey key)
    : OSGTextMediaItem(key)
{}

OSGKeypressesMediaItem::~OSGKeypressesMediaItem() = default;

void OSGKeypressesMediaItem::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                             const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                             const std::shared_ptr<OSGBasicScene> &scene,
                                             const std::shared_ptr<OSGBasicScene> &undo)
{
    OSGTextMediaItem::initWithSegment(segment, openGLMaster, scene, undo);
    setRunningOpacity(1.0);
}

std::shared_ptr<KeypressSegment> OSGKeypressesMediaItem::keypressSegment() const
{
    return std::dynamic_pointer_cast<KeypressSegment>(segment());
}

void OSGKeypressesMediaItem::setRunningOpacity(double opacity)
{
    const double stored = m_runningOpacity;
    if (stored == opacity)
        return;
    m_runningOpacity = opacity;
    setFinalShaderOpacity();
}

std::optional<QString> OSGKeypressesMediaItem::textForCurrentTime() const { return m_lastStringForUpdate; }

double OSGKeypressesMediaItem::effectOpacity() const { return OSGTextMediaItem::effectOpacity() * m_runningOpacity; }

bool OSGKeypressesMediaItem::isPlayheadOverTransition() const
{
    if (OSGTextMediaItem::isPlayheadOverTransition())
        return true;
    const std::shared_ptr<KeypressSegment> keys = keypressSegment();
    const std::shared_ptr<BasicSegment> shadowed = keys ? keys->shadowedSegment() : nullptr;
    const std::shared_ptr<OSGBasicScene> owner = scene();
    const OSGMediaItemPtr item = shadowed && owner ? owner->findOSGMediaItemForSegment(shadowed) : nullptr;
    return item && item->isPlayheadOverTransition();
}

void OSGKeypressesMediaItem::updateSizeWithScale()
{
    OSGTextMediaItem::updateSizeWithScale();
    if (const std::shared_ptr<KeypressSegment> keys = keypressSegment())
        keys->recomputeFontSizeToFitHeight();
}

void OSGKeypressesMediaItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    const std::shared_ptr<OSGBasicScene> owner = scene();
    const std::shared_ptr<Project> project = owner ? owner->project() : nullptr;
    const std::shared_ptr<KeypressSegment> keys = keypressSegment();
    const std::shared_ptr<ScreencastSegment> screencast = keys ? std::dynamic_pointer_cast<ScreencastSegment>(
                                                              keys->shadowedSegment())
                                                               : nullptr;
    const std::shared_ptr<ScreencastAsset> asset = screencast ? screencast->screencastAsset() : nullptr;
    const std::shared_ptr<KeyboardAnimationManager> base = asset ? asset->keyboardAnimationManager() : nullptr;
    const std::shared_ptr<KeyboardAnimationManager> manager =
        base ? base->managerForOptions(std::static_pointer_cast<const KeypressDisplayOptions>(keys)) : nullptr;
    if (project && manager && screencast) {
        const std::shared_ptr<UserInterfaceState> state = project->uiState();
        const plat::MediaTime playhead = state ? state->playheadPosition() : plat::MediaTime::zero();
        const plat::MediaTime source = screencast->convertTimeFromTargetToSource(playhead);
        const QString typed = manager->keypressesForTime(source);
        const std::optional<QString> shown = limitTextToCoreTextFrame(typed.isNull() ? std::nullopt
                                                                                     : std::optional<QString>(typed));
        if (shown != m_lastStringForUpdate) {
            const QRectF layout = keys->coreTextFrame().layoutBounds();
            // The length only: the typed text may be a password.
            QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                         "Keystring changed at time %f - Setting lastStringForUpdate to %d characters (layout rect: "
                         "%fx%f at %f,%f)",
                         playhead.seconds(), shown ? static_cast<int>(shown->size()) : -1, layout.width(),
                         layout.height(), layout.x(), layout.y());
            m_lastStringForUpdate = shown;
            setRepaintRequired();
        }
        if (const std::shared_ptr<KeyframeContainerImpl> opacity = manager->opacityAnimationKeyframes())
            setRunningOpacity(opacity->getValueForTime(source.seconds()).toDouble());
    }
    OSGTextMediaItem::updateTraversalCallback(visitor);
}
