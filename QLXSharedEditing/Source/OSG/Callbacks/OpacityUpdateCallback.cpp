#include "QLXSharedEditing/Source/OSG/Callbacks/OpacityUpdateCallback.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/VariantNumber.h"
#include "Platform/Media/MediaTimeRange.h"

#include <osg/FrameStamp>
#include <osg/NodeVisitor>

#include <algorithm>
#include <cmath>

OpacityUpdateCallback::OpacityUpdateCallback()
    : m_keyframes(std::make_shared<KeyframeContainerImpl>())
{}

OpacityUpdateCallback::OpacityUpdateCallback(std::weak_ptr<BaseOSGMediaItem> item,
                                             std::shared_ptr<KeyframeContainer> keyframes, osg::Material *material)
    : UpdateCallbackForOSGMediaItem(std::move(item))
    , m_keyframes(keyframes ? std::move(keyframes) : std::make_shared<KeyframeContainerImpl>())
    , m_material(material)
{}

OpacityUpdateCallback::OpacityUpdateCallback(const OpacityUpdateCallback &other, const osg::CopyOp &copyop)
    : UpdateCallbackForOSGMediaItem(other, copyop)
    , m_keyframes(other.m_keyframes ? other.m_keyframes->copyContainer() : std::make_shared<KeyframeContainerImpl>())
    , m_material(other.m_material)
{}

OpacityUpdateCallback::~OpacityUpdateCallback() = default;

void OpacityUpdateCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    const osg::FrameStamp *stamp = visitor ? visitor->getFrameStamp() : nullptr;
    const std::shared_ptr<BaseOSGMediaItem> owner = item();
    const std::shared_ptr<BasicSegment> segment = itemSegment();
    if (stamp && m_keyframes && segment) {
        const KeyframePtr first = m_keyframes->firstKeyframe();
        const KeyframePtr last = m_keyframes->lastKeyframe();
        const plat::MediaTime start = first ? first->cmTime() : plat::MediaTime::zero();
        const plat::MediaTime span = last ? last->cmTime() : plat::MediaTime::zero();
        const plat::MediaTimeRange keys(start, span);
        const plat::MediaTime now = plat::MediaTime::makeWithSeconds(stamp->getSimulationTime(), 1000);
        double seconds = plat::MediaTimeRange::mapTime(now, segment->targetTimeRange(), keys).seconds();
        if (std::isnan(seconds) || seconds < 0)
            seconds = 0;
        const QVariant value = m_keyframes->getObjectValueForTime(seconds);
        if (plat::variantIsNumber(value)) {
            double alpha = value.toDouble();
            alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
            if (owner)
                alpha *= owner->effectOpacity();
            if (m_material)
                m_material->setAlpha(osg::Material::FRONT_AND_BACK, static_cast<float>(alpha));
        }
    }
    traverse(node, visitor);
}
