#include "QLXShared/Source/Layers/Layer3DTransformAdditions.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "Platform/Layers/Transform3D.h"

#include <functional>
#include <limits>

namespace Layer3DTransformAdditions {

const QString kTransformDataKey = QStringLiteral("layer.3dtransform-data");

namespace {

constexpr float kDefaultEyeDistance = 520.0f;

void withoutAnimation(plat::Layer &layer, const std::function<void()> &change)
{
    LayerNoAnimation::beginNoAnimation(layer);
    change();
    LayerNoAnimation::endNoAnimation(layer);
}

} // namespace

std::shared_ptr<TransformProps> transformProps(plat::Layer &layer)
{
    std::shared_ptr<void> stored = layer.associatedObject(kTransformDataKey);
    if (stored)
        return std::static_pointer_cast<TransformProps>(stored);
    auto props = std::make_shared<TransformProps>();
    layer.setAssociatedObject(kTransformDataKey, props);
    return props;
}

void resetTransform(plat::Layer &layer)
{
    const std::shared_ptr<TransformProps> p = transformProps(layer);
    plat::Transform3D t = plat::Transform3D::makeScale(p->sx(), p->sy(), p->sz());
    t = t.rotated(radians_from_degrees(p->rz()), 0, 0, 1);
    t = t.rotated(radians_from_degrees(p->ry()), 0, 1, 0);
    t = t.rotated(radians_from_degrees(p->rx()), 1, 0, 0);
    layer.setTransform(t);
}

void setContentShadow(plat::Layer &layer, bool shadow)
{
    if (shadow) {
        layer.setShadowOffset(QSizeF(0, 0));
        layer.setShadowOpacity(0.7f);
        layer.setShadowRadius(10.0);
    } else {
        layer.setShadowRadius(0);
    }
}

void setTransformScaleXYZ(plat::Layer &layer, float x, float y, float z)
{
    const auto p = transformProps(layer);
    p->setSx(x);
    p->setSy(y);
    p->setSz(z);
    resetTransform(layer);
}

void setTransformScaleX(plat::Layer &layer, float x)
{
    transformProps(layer)->setSx(x);
    resetTransform(layer);
}
void setTransformScaleY(plat::Layer &layer, float y)
{
    transformProps(layer)->setSy(y);
    resetTransform(layer);
}
void setTransformScaleZ(plat::Layer &layer, float z)
{
    transformProps(layer)->setSz(z);
    resetTransform(layer);
}
float transformScaleX(plat::Layer &layer) { return transformProps(layer)->sx(); }
float transformScaleY(plat::Layer &layer) { return transformProps(layer)->sy(); }
float transformScaleZ(plat::Layer &layer) { return transformProps(layer)->sz(); }
void setTransformDegZRotation(plat::Layer &layer, float d)
{
    transformProps(layer)->setRz(d);
    resetTransform(layer);
}
float transformDegZRotation(plat::Layer &layer) { return transformProps(layer)->rz(); }
void setTransformDegXRotation(plat::Layer &layer, float d)
{
    transformProps(layer)->setRx(d);
    resetTransform(layer);
}
float transformDegXRotation(plat::Layer &layer) { return transformProps(layer)->rx(); }
void setTransformDegYRotation(plat::Layer &layer, float d)
{
    transformProps(layer)->setRy(d);
    resetTransform(layer);
}
float transformDegYRotation(plat::Layer &layer) { return transformProps(layer)->ry(); }

void setTransformDepth(plat::Layer &layer, float depth)
{
    transformProps(layer)->setDepth(1.0f / -(200.0f + 1000.0f * depth));
    resetTransform(layer);
}

float transformDepth(plat::Layer &layer)
{
    const float stored = transformProps(layer)->depth();
    if (stored == 0.0f)
        return -std::numeric_limits<float>::infinity();
    return (1.0f / -stored - 200.0f) / 1000.0f;
}

float rotation(plat::Layer &layer) { return transformProps(layer)->rz(); }
void setRotation(plat::Layer &layer, float degrees)
{
    withoutAnimation(layer, [&] { setTransformDegZRotation(layer, degrees); });
}

double scale(plat::Layer &layer) { return transformScaleX(layer); }
double scalex(plat::Layer &layer) { return transformScaleX(layer); }
double scaley(plat::Layer &layer) { return transformScaleY(layer); }
double scalez(plat::Layer &layer) { return transformScaleZ(layer); }

void setScale(plat::Layer &layer, double s)
{
    withoutAnimation(layer, [&] {
        setTransformScaleX(layer, static_cast<float>(s));
        setTransformScaleY(layer, static_cast<float>(s));
    });
}

void setScalex(plat::Layer &layer, double s)
{
    withoutAnimation(layer, [&] { setTransformScaleX(layer, float(s)); });
}
void setScaley(plat::Layer &layer, double s)
{
    withoutAnimation(layer, [&] { setTransformScaleY(layer, float(s)); });
}
void setScalez(plat::Layer &layer, double s)
{
    withoutAnimation(layer, [&] { setTransformScaleZ(layer, float(s)); });
}
float rotationx(plat::Layer &layer) { return transformProps(layer)->rx(); }
float rotationy(plat::Layer &layer) { return transformProps(layer)->ry(); }
float rotationz(plat::Layer &layer) { return transformProps(layer)->rz(); }
void setRotationx(plat::Layer &layer, float d)
{
    withoutAnimation(layer, [&] { setTransformDegXRotation(layer, d); });
}
void setRotationy(plat::Layer &layer, float d)
{
    withoutAnimation(layer, [&] { setTransformDegYRotation(layer, d); });
}
void setRotationz(plat::Layer &layer, float d)
{
    withoutAnimation(layer, [&] { setTransformDegZRotation(layer, d); });
}
float depth(plat::Layer &layer) { return transformDepth(layer); }
void setDepth(plat::Layer &layer, float d)
{
    withoutAnimation(layer, [&] { setTransformDepth(layer, d); });
}

float anchorPointx(const plat::Layer &layer) { return static_cast<float>(layer.anchorPoint().x()); }
float anchorPointy(const plat::Layer &layer) { return static_cast<float>(layer.anchorPoint().y()); }
void setAnchorPointx(plat::Layer &layer, float x) { layer.setAnchorPoint(QPointF(x, layer.anchorPoint().y())); }
void setAnchorPointy(plat::Layer &layer, float y) { layer.setAnchorPoint(QPointF(layer.anchorPoint().x(), y)); }

void setupSublayerTransform(plat::Layer &layer, float distance)
{
    const float d = distance == 0.0f ? kDefaultEyeDistance : distance;
    plat::Transform3D t;
    t.setM34(1.0 / -d);
    layer.setSublayerTransform(t);
}

void removeSublayerTransform(plat::Layer &layer) { layer.setSublayerTransform(plat::Transform3D()); }

} // namespace Layer3DTransformAdditions
