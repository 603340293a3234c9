// The item's quads (picture, reflection, shadow), their sizes, size and
// flips in the vertex arrays, translation and rotation, opacity, and the
// observation of the segment.
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Animation/AnimationProperty.h"
#include "QLXSharedModern/Animation/AnimationTarget.h"
#include "QLXSharedModern/Animation/AnimationTimeline.h"
#include "QLXSharedModern/PropertyAnimation/PropertyAnimationProxy.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <osg/Geometry>
#include <osg/Quat>
#include <osg/StateSet>
#include <osg/Uniform>

#include <cmath>

namespace {

// The segment's vector under the key as its animator answers it now, else
// the stored one.
std::shared_ptr<QLXVector3> baseItemAnimatedVector(BasicSegment &segment, const QString &key)
{
    if (const std::shared_ptr<PropertyAnimationProxy> animator = segment.animator()) {
        if (auto value = plat::objectFromVariant<QLXVector3>(animator->valueForKey(key)))
            return value;
    }
    return plat::objectFromVariant<QLXVector3>(segment.valueForKey(key));
}

osg::Vec3Array *baseItemQuad(float left, float right, float bottom, float top)
{
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(left, 0, bottom));
    vertices->push_back(osg::Vec3f(right, 0, bottom));
    vertices->push_back(osg::Vec3f(right, 0, top));
    vertices->push_back(osg::Vec3f(left, 0, top));
    return vertices;
}

osg::Vec2Array *baseItemCorners(const osg::Vec2f &a, const osg::Vec2f &b, const osg::Vec2f &c, const osg::Vec2f &d)
{
    auto *corners = new osg::Vec2Array;
    corners->push_back(a);
    corners->push_back(b);
    corners->push_back(c);
    corners->push_back(d);
    return corners;
}

// Whether (x, z) differs from the vertex (a NaN always differs).
bool baseItemVertexDiffers(const osg::Vec3f &vertex, float x, float z)
{
    return !(vertex.x() == x) || !(vertex.z() == z);
}

void baseItemMarkDirty(osg::Geometry &geometry, osg::Array &array)
{
    array.dirty();
    geometry.dirtyBound();
    geometry.dirtyDisplayList();
}

QString baseItemSizeText(const QSizeF &size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }

} // namespace

// --- Sizes ------------------------------------------------------------------------------

QSizeF BaseOSGMediaItem::visibleGeometrySize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<ZephroSize> size = owner ? owner->size() : nullptr;
    return size ? size->sizeForGeometryUse() : QSizeF();
}

QSizeF BaseOSGMediaItem::visibleTextureSize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<ZephroSize> size = owner ? owner->size() : nullptr;
    return size ? size->sizeForTextureUse() : QSizeF();
}

void BaseOSGMediaItem::animatedScale(double &x, double &z) const
{
    x = 1.0;
    z = 1.0;
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;
    if (const std::shared_ptr<QLXVector3> scale = baseItemAnimatedVector(*owner, kSegmentScale)) {
        x = scale->x();
        z = scale->z();
    }
}

QSizeF BaseOSGMediaItem::scaledVisibleGeometrySize() const
{
    double x = 1.0;
    double z = 1.0;
    animatedScale(x, z);
    const QSizeF size = visibleGeometrySize();
    return QSizeF(static_cast<float>(size.width() * x), static_cast<float>(size.height() * z));
}

QSizeF BaseOSGMediaItem::shadowGeometrySize() const
{
    const QSizeF scaled = scaledVisibleGeometrySize();
    return QSizeF(scaled.width() + m_shadowLargerBy, scaled.height() + m_shadowLargerBy);
}

QSizeF BaseOSGMediaItem::shadowTextureSize() const
{
    const QSizeF geometry = shadowGeometrySize();
    const double factor = shadowTexReductionFactor();
    auto side = [factor](double length) {
        const double reduced = length / factor;
        return std::isnan(reduced) ? 32.0 : std::max(reduced, 32.0);
    };
    return QSizeF(side(geometry.width()), side(geometry.height()));
}

// --- Quads --------------------------------------------------------------------------------

void BaseOSGMediaItem::setObjectSizeFromSegment(osg::Geometry *geometry) const
{
    if (!geometry)
        return;
    const std::shared_ptr<BasicSegment> owner = segment();
    const QSizeF scaled = scaledVisibleGeometrySize();
    const float w = static_cast<float>(scaled.width() / 2);
    const float h = static_cast<float>(scaled.height() / 2);
    QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Setting OSG item for %@/%@ to be %@",
                 owner ? owner->readableUID() : QString(), owner ? owner->name() : QString(),
                 baseItemSizeText(visibleGeometrySize()));
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Setting object size %@ to %fx%f",
                 owner ? owner->name() : QString(), scaled.width(), scaled.height());
    geometry->setVertexArray(baseItemQuad(-w, w, -h, h));
    geometry->setTexCoordArray(0, baseItemCorners({0, 0}, {1, 0}, {1, 1}, {0, 1}), osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(1, baseItemCorners({-w, -h}, {w, -h}, {w, h}, {-w, h}), osg::Array::BIND_PER_VERTEX);
}

void BaseOSGMediaItem::setReflectionSizeFromSegment(osg::Geometry *geometry) const
{
    if (!geometry)
        return;
    const std::shared_ptr<BasicSegment> owner = segment();
    const QSizeF scaled = scaledVisibleGeometrySize();
    const float w = static_cast<float>(scaled.width() / 2);
    const float h = static_cast<float>(scaled.height() / 2);
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Setting object reflection size %@ to %fx%f",
                 owner ? owner->name() : QString(), scaled.width(), scaled.height());
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(-w, 0, -h));
    vertices->push_back(osg::Vec3f(-w, 0, -3 * h));
    vertices->push_back(osg::Vec3f(w, 0, -3 * h));
    vertices->push_back(osg::Vec3f(w, 0, -h));
    geometry->setVertexArray(vertices);
    geometry->setTexCoordArray(0, baseItemCorners({0, 0}, {0, 1}, {1, 1}, {1, 0}), osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(1, baseItemCorners({-w, -h}, {-w, h}, {w, h}, {w, -h}), osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(2, baseItemCorners({0, 0}, {0, 1}, {1, 1}, {1, 0}), osg::Array::BIND_PER_VERTEX);
}

void BaseOSGMediaItem::setShadowSizeFromSegment(osg::Geometry *geometry) const
{
    if (!geometry)
        return;
    const QSizeF shadow = shadowGeometrySize();
    const float w = static_cast<float>(shadow.width() / 2);
    const float h = static_cast<float>(shadow.height() / 2);
    // The quad covers only the part of the texture a shadow can reach: the
    // rest of the texture is clear and would blend to nothing, but drawing it
    // costs a pass over an area many times the item's.
    const osg::Vec4f extent = m_shadowTextureExtent;
    if (auto *sampling = dynamic_cast<TexelAlignedSampling *>(geometry->getDrawCallback()))
        sampling->setClearArea(m_shadowClearInside);
    const float left = -w + 2 * w * extent[0];
    const float right = -w + 2 * w * extent[1];
    const float bottom = -h + 2 * h * extent[2];
    const float top = -h + 2 * h * extent[3];
    auto *vertices = dynamic_cast<osg::Vec3Array *>(geometry->getVertexArray());
    auto *corners = dynamic_cast<osg::Vec2Array *>(geometry->getTexCoordArray(0));
    if (vertices && vertices->size() == 4 && !baseItemVertexDiffers((*vertices)[0], left, bottom)
        && !baseItemVertexDiffers((*vertices)[2], right, top) && corners && corners->size() == 4
        && (*corners)[0] == osg::Vec2f(extent[0], extent[2]) && (*corners)[2] == osg::Vec2f(extent[1], extent[3]))
        return;
    const std::shared_ptr<BasicSegment> owner = segment();
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync, "Setting object shadow size %@ to %fx%f",
                 owner ? owner->name() : QString(), shadow.width(), shadow.height());
    geometry->setVertexArray(baseItemQuad(left, right, bottom, top));
    geometry->setTexCoordArray(
        0,
        baseItemCorners({extent[0], extent[2]}, {extent[1], extent[2]}, {extent[1], extent[3]}, {extent[0], extent[3]}),
        osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(1, baseItemCorners({left, bottom}, {right, bottom}, {right, top}, {left, top}),
                               osg::Array::BIND_PER_VERTEX);
    geometry->dirtyBound();
    geometry->dirtyDisplayList();
}

osg::Geometry *BaseOSGMediaItem::createDrawableUsingSegmentSize() const
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    setObjectSizeFromSegment(geometry.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setName(getDerivedName("drawable"));
    TexelAlignedSampling::attachTo(*geometry);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(1, 1, 1, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    return geometry.release();
}

osg::Geometry *BaseOSGMediaItem::createReflectionDrawableUsingSegmentSize() const
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    setReflectionSizeFromSegment(geometry.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setName(getDerivedName("reflection"));
    return geometry.release();
}

osg::Geometry *BaseOSGMediaItem::createShadowGeometryUsingSegmentSize() const
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseVertexBufferObjects(true);
    setShadowSizeFromSegment(geometry.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setName(getDerivedName("shadow"));
    TexelAlignedSampling::attachTo(*geometry);
    return geometry.release();
}

void BaseOSGMediaItem::updateGeometrySizeFromSegment()
{
    GraphGuard guard(*this);
    if (m_visibleObject)
        setObjectSizeFromSegment(
            OSGUtils::findGeometryNamed(getDerivedName("drawable").c_str(), m_visibleObject.get()));
    if (m_reflectionObject)
        setReflectionSizeFromSegment(
            OSGUtils::findGeometryNamed(getDerivedName("reflection").c_str(), m_reflectionObject.get()));
    if (m_shadowObject)
        setShadowSizeFromSegment(OSGUtils::findGeometryNamed(getDerivedName("shadow").c_str(), m_shadowObject.get()));
    conformDraggerToObject();
}

void BaseOSGMediaItem::updateSizeWithScale()
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    const QSizeF scaled = scaledVisibleGeometrySize();
    const float w = static_cast<float>(scaled.width());
    const float h = static_cast<float>(scaled.height());
    const bool flipH = owner && owner->flipHorizontally();
    const bool flipV = owner && owner->flipVertically();
    const float hw = flipH ? -w / 2 : w / 2;
    const float hh = flipV ? -h / 2 : h / 2;

    osg::Geometry *visible = m_visibleObject && m_visibleObject->getNumDrawables()
                                 ? m_visibleObject->getDrawable(0)->asGeometry()
                                 : nullptr;
    auto *vertices = visible ? dynamic_cast<osg::Vec3Array *>(visible->getVertexArray()) : nullptr;
    if (vertices && vertices->size() > 1 && baseItemVertexDiffers((*vertices)[2], hw, hh)) {
        (*vertices)[0].set(-hw, 0, -hh);
        (*vertices)[1].set(hw, 0, -hh);
        (*vertices)[2].set(hw, 0, hh);
        (*vertices)[3].set(-hw, 0, hh);
        baseItemMarkDirty(*visible, *vertices);
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Updating vertex array for %@ to %fx%f",
                     description(), w / 2, h / 2);
    }

    float top = -h / 2;
    float bottom = -3 * h / 2;
    if (flipV)
        std::swap(top, bottom);
    osg::Geometry *reflection = m_reflectionObject && m_reflectionObject->getNumDrawables()
                                    ? m_reflectionObject->getDrawable(0)->asGeometry()
                                    : nullptr;
    auto *reflected = reflection ? dynamic_cast<osg::Vec3Array *>(reflection->getVertexArray()) : nullptr;
    if (reflected && reflected->size() > 3 && baseItemVertexDiffers((*reflected)[2], hw, bottom)) {
        (*reflected)[0].set(-hw, 0, top);
        (*reflected)[1].set(-hw, 0, bottom);
        (*reflected)[2].set(hw, 0, bottom);
        (*reflected)[3].set(hw, 0, top);
        baseItemMarkDirty(*reflection, *reflected);
    }

    if (m_shadowObject && m_shadowObject->getNumDrawables())
        setShadowSizeFromSegment(m_shadowObject->getDrawable(0)->asGeometry());
    m_sizeDirty = true;
}

// --- Transforms --------------------------------------------------------------------------

void BaseOSGMediaItem::buildTranslationMatrixTransform()
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!m_translateTransform || !owner)
        return;
    const std::shared_ptr<QLXVector3> translation = baseItemAnimatedVector(*owner, kSegmentTranslation);
    const osg::Vec3f offset = translation ? QLXVector3OSG::asOSGVec3(*translation) : osg::Vec3f();
    m_translateTransform->setMatrix(osg::Matrixd(osg::Matrixf::translate(offset)));
}

void BaseOSGMediaItem::buildRotationMatrixTransform()
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!m_rotateTransform || !owner)
        return;
    const std::shared_ptr<QLXVector3> rotation = owner->draggerRotation();
    const double factor = 3.141592653589793 / 180.0;
    const float x = rotation ? static_cast<float>(rotation->x() * factor) : 0.0f;
    const float y = rotation ? static_cast<float>(rotation->y() * factor) : 0.0f;
    const float z = rotation ? static_cast<float>(rotation->z() * factor) : 0.0f;
    const osg::Quat qY(y, osg::Vec3f(0, 1, 0));
    const osg::Quat qX(x, osg::Vec3f(1, 0, 0));
    const osg::Quat qZ(z, osg::Vec3f(0, 0, 1));
    m_rotateTransform->setMatrix(osg::Matrixd(osg::Matrixf::rotate(qY * qX * qZ)));
}

osg::Matrixd BaseOSGMediaItem::getLocalToWorldMatrix() const
{
    if (!m_rotateTransform || !m_translateTransform)
        return osg::Matrixd::identity();
    return m_rotateTransform->getMatrix() * m_translateTransform->getMatrix();
}

// --- Observation ------------------------------------------------------------------------------

// Every item's observations of its segment: an edit of many segments (a cut
// with its ripple) reaches the items in one call, and off the main thread in
// one hop to it; each item hears of its own keys as a change of one segment
// tells it (the items read no value of a change).
const plat::ObserverGroupPtr &BaseOSGMediaItem::segmentObserverGroup()
{
    static const plat::ObserverGroupPtr group = plat::ObserverGroup::make(
        [](const std::vector<plat::ObserverGroup::Change> &changes) {
            std::vector<std::pair<std::weak_ptr<void>, QString>> reached;
            reached.reserve(changes.size());
            for (const plat::ObserverGroup::Change &change : changes)
                reached.emplace_back(change.context, change.keyPath);
            const auto tell = [](const std::vector<std::pair<std::weak_ptr<void>, QString>> &list) {
                for (const auto &[context, keyPath] : list) {
                    const auto item = std::static_pointer_cast<BaseOSGMediaItem>(context.lock());
                    if (!item)
                        continue;
                    plat::KeyValueChange change;
                    const std::shared_ptr<BasicSegment> owner = item->segment();
                    change.object = owner.get();
                    change.keyPath = keyPath;
                    item->handleSegmentChange(keyPath, change);
                }
            };
            if (plat::DispatchQueue::isMainThread()) {
                tell(reached);
                return;
            }
            Serializer::asyncDelayedOnMainAfter(0.0f, [tell, reached = std::move(reached)] { tell(reached); });
        });
    return group;
}

void BaseOSGMediaItem::addObserversToSegment()
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;
    const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
    m_observedKeyPaths = owner->observablePropertiesAffectingVisualization();
    for (const QString &keyPath : m_observedKeyPaths) {
        owner->addObserver(
            static_cast<const void *>(this), keyPath, plat::ObservingOption::New | plat::ObservingOption::Old,
            [weakSelf, keyPath](const plat::KeyValueChange &change) {
                if (const BaseOSGMediaItemPtr item = weakSelf.lock())
                    item->handleSegmentChange(keyPath, change);
            },
            segmentObserverGroup(), std::weak_ptr<void>(weakSelf));
    }
}

void BaseOSGMediaItem::removeObserversFromSegment()
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;
    for (const QString &keyPath : m_observedKeyPaths)
        owner->removeObserver(static_cast<const void *>(this), keyPath);
}

void BaseOSGMediaItem::handleSegmentChange(const QString &keyPath, const plat::KeyValueChange &change)
{
    if (m_ignorePropertiesUpdate)
        return;
    if (!plat::DispatchQueue::isMainThread()) {
        const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
        Serializer::asyncDelayedOnMainAfter(0.0f, [weakSelf, keyPath, change] {
            if (const BaseOSGMediaItemPtr item = weakSelf.lock())
                item->handleSegmentChange(keyPath, change);
        });
        return;
    }
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return;
    GraphGuard guard(*this);
    observeValueForKeyPath(keyPath, owner, change);
}

void BaseOSGMediaItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                              const plat::KeyValueChange &)
{
    if (m_ignorePropertiesUpdate || !object)
        return;
    BasicSegment &owner = *object;
    // "locked" reaches the handle dragger once handles exist.
    if (keyPath == kSegmentVisible)
        setHiddenFromRenderer(!owner.visible());
    if (keyPath == kSegmentColorSpace)
        resetColorCorrectionData();
    if (keyPath == kSegmentDraggerRotation)
        buildRotationMatrixTransform();
    if ((keyPath == kSegmentTargetTimeRange || keyPath == kSegmentOpacityEffect) && !Project::supportsTransitions())
        updateOpacityAnimation();
    if (keyPath == kSegmentScale || keyPath == kSegmentSize) {
        updateSizeWithScale();
        // The shader's half size (borders, corners) follows the new size
        // too, not only a later drag or selection.
        conformDraggerToObject();
    }
    if (keyPath == kSegmentTranslation)
        buildTranslationMatrixTransform();
    if (keyPath == kSegmentFlipHorizontally || keyPath == kSegmentFlipVertically) {
        updateSizeWithScale();
        updateReflection();
        resetShadow();
    }
    if (keyPath == kSegmentSelected) {
        if (owner.selected())
            makeObjectSelectedInOSG();
        else
            makeObjectUnselectedInOSG();
    }
    if (keyPath == kSegmentOpacityKey) {
        setFinalShaderOpacity();
        updateShadow(false);
    }
    if (keyPath == kSegmentReflectionEnabled || keyPath == kSegmentReflectionAmount)
        updateReflection();
    if (keyPath == kSegmentBorderColorKey || keyPath == kSegmentBorderWidthKey || keyPath == kSegmentCornerRadiusKey)
        updateBorderProperties();
    if (keyPath == kSegmentShadowColorKey) {
        updateShadow(true);
        setRepaintRequired();
    }
    if (keyPath == kSegmentShadowOffsetKey) {
        updateShadow(false);
        setRepaintRequired();
    }

    if (owner.observablePropertiesIndicatingShadowNeedsRedraw().contains(keyPath))
        resetShadow();
    if (owner.observablePropertiesIndicatingNeedsRedraw().contains(keyPath))
        setRepaintRequired();
    else if (owner.observablePropertiesAffectingVisualization().contains(keyPath))
        setRequiresSceneRedisplay();
}

// --- Opacity ------------------------------------------------------------------------------------

double BaseOSGMediaItem::effectOpacity() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (owner && owner->objectIsBeingCreated())
        return 1.0;
    return m_effectOpacity;
}

void BaseOSGMediaItem::setEffectOpacity(double opacity)
{
    const double stored = m_effectOpacity;
    if (stored == opacity)
        return;
    m_effectOpacity = opacity;
    setFinalShaderOpacity();
}

float BaseOSGMediaItem::finalObjectOpacity() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const float opacity = owner ? owner->opacity() : 1.0f;
    return static_cast<float>(effectOpacity() * opacity);
}

void BaseOSGMediaItem::setFinalShaderOpacity()
{
    GraphGuard guard(*this);
    const float opacity = finalObjectOpacity();
    for (osg::Geode *geode : {m_visibleObject.get(), m_reflectionObject.get()}) {
        osg::StateSet *state = geode ? geode->getStateSet() : nullptr;
        if (osg::Uniform *uniform = state ? state->getUniform("opacity") : nullptr)
            uniform->set(opacity);
    }
    if (m_shadowObject)
        updateShadow(false);
}

std::shared_ptr<AnimationTarget> BaseOSGMediaItem::getOrCreateAnimation(OSGBasicScene &scene)
{
    if (!m_animationTarget) {
        if (const std::shared_ptr<AnimationTimeline> timeline = scene.animationTimeline()) {
            m_animationTarget = timeline->getOrCreateTarget(shared_from_this());
            updateOpacityAnimation();
        }
    }
    return m_animationTarget;
}

void BaseOSGMediaItem::updateOpacityAnimation()
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!m_animationTarget || !owner)
        return;
    const std::shared_ptr<AnimationProperty> property = m_animationTarget->animationForPropertyNamed(kEffectOpacityKey,
                                                                                                     2);
    if (property)
        owner->setupOpacityAnimation(*property);
}

// --- Initial state ----------------------------------------------------------------------------------

void BaseOSGMediaItem::setInitialStateFromSegment()
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    buildRotationMatrixTransform();
    buildTranslationMatrixTransform();
    conformDraggerToObject();
    if (owner && owner->selected())
        makeObjectSelectedInOSG();
    else
        makeObjectUnselectedInOSG();
    updateReflection();
    updateShadow(false);
}
