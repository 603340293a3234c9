#include "QLXSharedEditing/Source/OSG/Media Items/OSGGestureMediaItem.h"

#include "QLXSharedEditing/Source/Gestures/Gesture.h"
#include "QLXSharedEditing/Source/Gestures/GestureItem.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/DiscreteAnimationPath.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/OpacityUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/UpdateCallbackForOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/KeyedArchiveFormat.h"

#include <QtGui/QPainter>

#include <osg/BlendFunc>
#include <osg/Program>
#include <osg/StateSet>

// --- One touch ------------------------------------------------------------------------

OSGGestureItemTouch::OSGGestureItemTouch(const std::shared_ptr<OSGGestureMediaItem> &owningGesture, int touchIndex)
    : m_owningGesture(owningGesture)
    , m_touchIndex(touchIndex)
{
    const std::shared_ptr<GestureSegment> segment = owningGesture ? owningGesture->gestureSegment() : nullptr;
    setTouchSize(segment ? static_cast<int>(segment->touchSize()) : 0);

    m_texture = new osg::Texture2D;
    m_texture->setResizeNonPowerOfTwoHint(false);
    m_texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    m_texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    m_geode = new osg::Geode;
    touchGeometryAndTexture();
    m_geode->addDrawable(m_touchGeometry.get());

    m_material = new osg::Material;
    m_material->setColorMode(osg::Material::DIFFUSE);
    m_material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    m_material->setAlpha(osg::Material::FRONT_AND_BACK, 1.0f);
    osg::StateSet *state = m_geode->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    // The fixed-function path draws the touch.
    state->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    state->setAttributeAndModes(m_material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);

    m_translation = new osg::MatrixTransform;
    m_translation->addChild(m_geode.get());
    m_texture->setImage(m_image.get());
    m_texture->dirtyTextureObject();

    m_animationPath = new DiscreteAnimationPath;
    m_animationPath->setLoopMode(osg::AnimationPath::NO_LOOPING);
    m_animationPathCallback = new MotionAnimationPathCallback(m_animationPath.get(), 0.0, 1.0, owningGesture);
    const GesturePtr gesture = segment ? segment->gesture() : nullptr;
    m_opactityUpdateCallback = new OpacityUpdateCallback(
        owningGesture,
        gesture ? gesture->normalizedOpacityKeyframeForTouchIndex(static_cast<unsigned>(std::max(touchIndex, 0)))
                : nullptr,
        m_material.get());
    // Each update moves the touch first, then fades it.
    m_translation->setUpdateCallback(m_animationPathCallback.get());
    m_animationPathCallback->addNestedCallback(m_opactityUpdateCallback.get());
}

OSGGestureItemTouch::~OSGGestureItemTouch() = default;

DiscreteAnimationPath *OSGGestureItemTouch::animationPath() const { return m_animationPath.get(); }

MotionAnimationPathCallback *OSGGestureItemTouch::animationPathCallback() const
{
    return m_animationPathCallback.get();
}

OpacityUpdateCallback *OSGGestureItemTouch::opacityUpdateCallback() const { return m_opactityUpdateCallback.get(); }

void OSGGestureItemTouch::touchGeometryAndTexture()
{
    m_touchGeometry = new osg::Geometry;
    m_touchGeometry->setName("touchGeometry");
    OSGUtils::setGeometry2DSize(m_touchGeometry.get(), m_touchSize, m_touchSize);
    OSGUtils::setGeometryTextureCoords(m_touchGeometry.get(), 0, 0, 1, 1, 0);
    m_touchGeometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    m_touchGeometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, m_texture.get(), osg::StateAttribute::ON);
}

void OSGGestureItemTouch::setTouchSize(int n)
{
    if (n == m_touchSize && m_image)
        return;
    m_touchSize = n;
    // Painted with the platform's painter: BGRA in memory, premultiplied.
    m_image = new osg::Image;
    if (n > 0)
        m_image->allocateImage(n, n, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 1);
    m_image->setInternalTextureFormat(GL_RGBA);
    if (m_texture)
        m_texture->setImage(m_image.get());
    m_cgContext = QImage();
    if (m_touchGeometry)
        OSGUtils::setGeometry2DSize(m_touchGeometry.get(), n, n);
}

void OSGGestureItemTouch::drawTouch()
{
    if (m_cgContext.isNull())
        m_cgContext = OSGUtils::createDrawingContextForImage(m_image.get());
    if (m_cgContext.isNull())
        return;
    const std::shared_ptr<OSGGestureMediaItem> owner = owningGesture();
    const std::shared_ptr<GestureSegment> segment = owner ? owner->gestureSegment() : nullptr;
    const QColor colour = segment ? segment->gestureColour() : GestureSegment::defaultGestureColour();
    const double n = m_touchSize;
    {
        QPainter painter(&m_cgContext);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, n, n), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QRectF outer = QRectF(0, 0, n, n).adjusted(5, 5, -5, -5);
        painter.drawEllipse(outer);
        const double inset = 0.15 * n;
        painter.drawEllipse(outer.adjusted(inset, inset, -inset, -inset));
    }
    m_image->dirty();
    if (m_texture)
        m_texture->dirtyTextureObject();
}

// --- The item ---------------------------------------------------------------------------

OSGGestureMediaItem::OSGGestureMediaItem(ConstructionKey key)
    : OSGShapeMediaItem(key)
{}

OSGGestureMediaItem::~OSGGestureMediaItem() = default;

std::shared_ptr<GestureSegment> OSGGestureMediaItem::gestureSegment() const
{
    return std::dynamic_pointer_cast<GestureSegment>(segment());
}

std::vector<std::shared_ptr<OSGGestureItemTouch>> OSGGestureMediaItem::touches() const
{
    GraphGuard guard(*this);
    return m_touches;
}

void OSGGestureMediaItem::setupAdditionalStateAfterNodeGraphCreation()
{
    OSGShapeMediaItem::setupAdditionalStateAfterNodeGraphCreation();
    GraphGuard guard(*this);
    if (!m_touchGroup && m_rotateTransform) {
        m_touchGroup = new osg::MatrixTransform;
        m_rotateTransform->addChild(m_touchGroup.get());
    }
    createTouchTextures();
    updateAnimationPath();
}

void OSGGestureMediaItem::createTouchTextures()
{
    GraphGuard guard(*this);
    cleanupTouchTextures();
    std::vector<std::shared_ptr<OSGGestureItemTouch>> made;
    if (m_touchGroup) {
        const std::shared_ptr<GestureSegment> segment = gestureSegment();
        const GesturePtr gesture = segment ? segment->gesture() : nullptr;
        const int count = gesture ? gesture->maximumNumberOfTouches() : 0;
        const auto self = std::static_pointer_cast<OSGGestureMediaItem>(shared_from_this());
        for (int index = 0; index < count; ++index) {
            auto touch = std::make_shared<OSGGestureItemTouch>(self, index);
            m_touchGroup->addChild(touch->rootNode());
            made.push_back(std::move(touch));
        }
    }
    m_touches = std::move(made);
}

void OSGGestureMediaItem::cleanupTouchTextures()
{
    GraphGuard guard(*this);
    if (!m_touchGroup)
        return;
    for (const std::shared_ptr<OSGGestureItemTouch> &touch : m_touches)
        if (touch && m_touchGroup->containsNode(touch->rootNode()))
            m_touchGroup->removeChild(touch->rootNode());
    m_touches.clear();
}

void OSGGestureMediaItem::resizeTouchTextures()
{
    GraphGuard guard(*this);
    const std::shared_ptr<GestureSegment> segment = gestureSegment();
    const int size = segment ? static_cast<int>(segment->touchSize()) : 0;
    for (const std::shared_ptr<OSGGestureItemTouch> &touch : m_touches)
        touch->setTouchSize(size);
    setRepaintRequired();
}

void OSGGestureMediaItem::updateAnimationPath()
{
    GraphGuard guard(*this);
    const std::shared_ptr<GestureSegment> segment = gestureSegment();
    QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Updating touch animation path for %@",
                 segment ? segment->description() : QString());
    const QSizeF extent = visibleTextureSize();
    const double touch = segment ? segment->touchSize() : 0.0;
    const double travelX = extent.width() - touch;
    const double travelY = extent.height() - touch;
    for (const std::shared_ptr<OSGGestureItemTouch> &each : m_touches)
        each->animationPath()->clear();
    const GesturePtr gesture = segment ? segment->gesture() : nullptr;
    if (!gesture)
        return;
    gesture->iterateGestureItems([&](const GestureItemPtr &sample) {
        const QVariantList locations = sample->locations();
        const size_t count = std::min(static_cast<size_t>(locations.size()), m_touches.size());
        for (size_t i = 0; i < count; ++i) {
            const std::optional<QPointF> point = plat::keyedarchive::pointFromString(
                locations.at(static_cast<qsizetype>(i)).toString());
            if (!point)
                continue;
            const QPointF normal = gesture->normalizeToLocationExtentsAndUniform(*point);
            m_touches[i]->animationPath()->insert(sample->time(), osg::AnimationPath::ControlPoint(osg::Vec3d(
                                                                      normal.x() * travelX, 0, normal.y() * travelY)));
        }
        return true;
    });
}

void OSGGestureMediaItem::repaintOntoOpenGLTexture()
{
    OSGShapeMediaItem::repaintOntoOpenGLTexture();
    GraphGuard guard(*this);
    for (const std::shared_ptr<OSGGestureItemTouch> &touch : m_touches)
        touch->drawTouch();
}

void OSGGestureMediaItem::conformDraggerToObject()
{
    OSGShapeMediaItem::conformDraggerToObject();
    updateAnimationPath();
}

void OSGGestureMediaItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                                 const plat::KeyValueChange &change)
{
    if (keyPath == kGesture) {
        cleanupTouchTextures();
        createTouchTextures();
        conformDraggerToObject();
    } else if (keyPath == kGestureSegmentTouchSize) {
        resizeTouchTextures();
        conformDraggerToObject();
    }
    OSGShapeMediaItem::observeValueForKeyPath(keyPath, object, change);
}
