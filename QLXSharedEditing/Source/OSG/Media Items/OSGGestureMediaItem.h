#pragma once
// The item of a gesture segment: a shape item that replays a recorded
// trackpad gesture. Each possible touch is a small disc in the segment's
// colour on its own transform under the item's rotation (so touches follow
// the item's place and turn, not its scale), stepped along the recorded
// positions by a discrete animation path and faded by the touch's opacity
// keyframes.
//
// Threads: as every item, under the owning scene's graph lock (the touch
// paths and fades run in the update traversal of whoever draws).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"

#include <QtGui/QImage>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include <memory>
#include <vector>

class DiscreteAnimationPath;
class GestureSegment;
class MotionAnimationPathCallback;
class OpacityUpdateCallback;
class OSGGestureMediaItem;

class QLXSHAREDEDITING_EXPORT OSGGestureItemTouch
{
public:
    // The touch of the given index of the item's gesture, painted at the
    // segment's touch size.
    OSGGestureItemTouch(const std::shared_ptr<OSGGestureMediaItem> &owningGesture, int touchIndex);
    ~OSGGestureItemTouch();
    OSGGestureItemTouch(const OSGGestureItemTouch &) = delete;
    OSGGestureItemTouch &operator=(const OSGGestureItemTouch &) = delete;

    // A new square bitmap (and quad) of n pixels; nothing when n is the size already.
    void setTouchSize(int n);
    // Paints the disc into the bitmap: the segment's gesture colour, denser
    // at the centre than at the rim.
    void drawTouch();

    osg::MatrixTransform *rootNode() const { return m_translation.get(); }
    osg::Geode *geode() const { return m_geode.get(); }
    osg::Geometry *touchGeometry() const { return m_touchGeometry.get(); }
    osg::Image *image() const { return m_image.get(); }
    osg::Texture2D *texture() const { return m_texture.get(); }
    osg::Material *material() const { return m_material.get(); }
    DiscreteAnimationPath *animationPath() const;
    MotionAnimationPathCallback *animationPathCallback() const;
    OpacityUpdateCallback *opacityUpdateCallback() const;
    const QImage &cgContext() const { return m_cgContext; }
    void setCgContext(QImage context) { m_cgContext = std::move(context); }
    int touchSize() const { return m_touchSize; }
    int touchIndex() const { return m_touchIndex; }
    std::shared_ptr<OSGGestureMediaItem> owningGesture() const { return m_owningGesture.lock(); }

private:
    void touchGeometryAndTexture();

    std::weak_ptr<OSGGestureMediaItem> m_owningGesture;
    int m_touchIndex = 0;
    int m_touchSize = 0;
    osg::ref_ptr<osg::Image> m_image;
    QImage m_cgContext;
    osg::ref_ptr<osg::Texture2D> m_texture;
    osg::ref_ptr<osg::Geometry> m_touchGeometry;
    osg::ref_ptr<osg::Geode> m_geode;
    osg::ref_ptr<osg::Material> m_material;
    osg::ref_ptr<osg::MatrixTransform> m_translation;
    osg::ref_ptr<DiscreteAnimationPath> m_animationPath;
    osg::ref_ptr<MotionAnimationPathCallback> m_animationPathCallback;
    osg::ref_ptr<OpacityUpdateCallback> m_opactityUpdateCallback;
};

class QLXSHAREDEDITING_EXPORT OSGGestureMediaItem : public OSGShapeMediaItem
{
public:
    explicit OSGGestureMediaItem(ConstructionKey key);
    ~OSGGestureMediaItem() override;

    std::shared_ptr<GestureSegment> gestureSegment() const;
    // The touch group.
    osg::MatrixTransform *parent() const { return m_touchGroup.get(); }
    std::vector<std::shared_ptr<OSGGestureItemTouch>> touches() const;

    void setupAdditionalStateAfterNodeGraphCreation() override;
    void createTouchTextures();
    void cleanupTouchTextures();
    void resizeTouchTextures();
    void updateAnimationPath();
    void repaintOntoOpenGLTexture() override;
    void conformDraggerToObject() override;
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;

private:
    osg::ref_ptr<osg::MatrixTransform> m_touchGroup;
    std::vector<std::shared_ptr<OSGGestureItemTouch>> m_touches;
};
