#pragma once
// Scale, rotation and perspective of layers by value: each layer keeps a
// TransformProps record (made on first use, under the key
// "layer.3dtransform-data") and every setter rebuilds the whole transform
// from it:
//   scale (sx, sy, sz), then rotated by rz about z, ry about y, rx about x
//   (each rotation applied before what was built so far).
// Translations and the depth value do not enter the transform. The setters
// named like properties (setRotation, setScale, setDepth, …) change without
// animation.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Layers/TransformProps.h"

#include "Platform/Layers/Layer.h"

#include <memory>

namespace Layer3DTransformAdditions {

// The key the record is kept under.
QLXSHARED_EXPORT extern const QString kTransformDataKey; // "layer.3dtransform-data"

QLXSHARED_EXPORT std::shared_ptr<TransformProps> transformProps(plat::Layer &layer);
QLXSHARED_EXPORT void resetTransform(plat::Layer &layer);
// true: offset (0, 0), opacity 0.7, radius 10; false: radius 0 only.
QLXSHARED_EXPORT void setContentShadow(plat::Layer &layer, bool shadow);

QLXSHARED_EXPORT void setTransformScaleXYZ(plat::Layer &layer, float x, float y, float z);
QLXSHARED_EXPORT void setTransformScaleX(plat::Layer &layer, float x);
QLXSHARED_EXPORT void setTransformScaleY(plat::Layer &layer, float y);
QLXSHARED_EXPORT void setTransformScaleZ(plat::Layer &layer, float z);
QLXSHARED_EXPORT float transformScaleX(plat::Layer &layer);
QLXSHARED_EXPORT float transformScaleY(plat::Layer &layer);
QLXSHARED_EXPORT float transformScaleZ(plat::Layer &layer);
QLXSHARED_EXPORT void setTransformDegZRotation(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT float transformDegZRotation(plat::Layer &layer);
QLXSHARED_EXPORT void setTransformDegXRotation(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT float transformDegXRotation(plat::Layer &layer);
QLXSHARED_EXPORT void setTransformDegYRotation(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT float transformDegYRotation(plat::Layer &layer);
// Stores 1 / -(200 + 1000 d); transformDepth answers the inverse
// (negative infinity while nothing was stored).
QLXSHARED_EXPORT void setTransformDepth(plat::Layer &layer, float depth);
QLXSHARED_EXPORT float transformDepth(plat::Layer &layer);

QLXSHARED_EXPORT float rotation(plat::Layer &layer);
QLXSHARED_EXPORT void setRotation(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT double scale(plat::Layer &layer);
QLXSHARED_EXPORT double scalex(plat::Layer &layer);
QLXSHARED_EXPORT double scaley(plat::Layer &layer);
QLXSHARED_EXPORT double scalez(plat::Layer &layer);
// x and y (z unchanged).
QLXSHARED_EXPORT void setScale(plat::Layer &layer, double scale);
QLXSHARED_EXPORT void setScalex(plat::Layer &layer, double scale);
QLXSHARED_EXPORT void setScaley(plat::Layer &layer, double scale);
QLXSHARED_EXPORT void setScalez(plat::Layer &layer, double scale);
QLXSHARED_EXPORT float rotationx(plat::Layer &layer);
QLXSHARED_EXPORT float rotationy(plat::Layer &layer);
QLXSHARED_EXPORT float rotationz(plat::Layer &layer);
QLXSHARED_EXPORT void setRotationx(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT void setRotationy(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT void setRotationz(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT float depth(plat::Layer &layer);
QLXSHARED_EXPORT void setDepth(plat::Layer &layer, float depth);
QLXSHARED_EXPORT float anchorPointx(const plat::Layer &layer);
QLXSHARED_EXPORT float anchorPointy(const plat::Layer &layer);
QLXSHARED_EXPORT void setAnchorPointx(plat::Layer &layer, float x);
QLXSHARED_EXPORT void setAnchorPointy(plat::Layer &layer, float y);

// The sublayer transform becomes the identity with m34 = 1 / -distance
// (0 means 520).
QLXSHARED_EXPORT void setupSublayerTransform(plat::Layer &layer, float distance);
QLXSHARED_EXPORT void removeSublayerTransform(plat::Layer &layer);

} // namespace Layer3DTransformAdditions
