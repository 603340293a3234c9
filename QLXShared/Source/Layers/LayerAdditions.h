#pragma once
// Additions to layers used across the interface code: sublayer copies and
// search by name, outline corners in other layers' coordinates, shadows set
// by distance and angle, text fitting for a layer's size, the anchor
// position, rendering into an image and offering events to a layer tree.
//
// Threads: main thread only, like the layers (sublayer copies are taken under
// each layer's own lock).
#include "QLXSharedExport.h"
#include "QLXShared/Source/Fonts/FontSizingInfo.h"
#include "QLXShared/Source/Layers/CGCorners.h"
#include "QLXShared/Source/Layers/EventAwareLayer.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>
#include <vector>

namespace LayerAdditions {

// Keys of the attribute maps of fontAttributesToFit.
QLXSHARED_EXPORT extern const QString kFontAttributeName; // QFont
QLXSHARED_EXPORT extern const QString kForegroundColorAttributeName; // QColor
QLXSHARED_EXPORT extern const QString kShadowAttributeName; // QVariantMap, the keys below
QLXSHARED_EXPORT extern const QString kShadowBlurRadiusKey; // double
QLXSHARED_EXPORT extern const QString kShadowColorKey; // QColor
QLXSHARED_EXPORT extern const QString kShadowOffsetKey; // QSizeF

// A copy of the sublayers taken under the layer's lock.
QLXSHARED_EXPORT std::vector<plat::LayerPtr> safeSublayers(const plat::Layer &layer);
// The layer's bounds as corners converted into the target layer.
QLXSHARED_EXPORT std::shared_ptr<CGCorners> visibleCornersInCoordSystemOfLayer(plat::Layer &layer,
                                                                               const plat::Layer *target);
// The layer's bounds as corners in its root layer's coordinates.
QLXSHARED_EXPORT std::shared_ptr<CGCorners> visibleCorners(plat::Layer &layer);

// Length and angle (degrees) of the shadow offset.
QLXSHARED_EXPORT float qlxShadowAbsolute(const plat::Layer &layer);
// New offset of that length (at least 0.05) at the current angle; no animation.
QLXSHARED_EXPORT void setQlxShadowAbsolute(plat::Layer &layer, float distance);
QLXSHARED_EXPORT float qlxShadowAngle(const plat::Layer &layer);
// New offset at that angle with the current length; no animation.
QLXSHARED_EXPORT void setQlxShadowAngle(plat::Layer &layer, float degrees);
QLXSHARED_EXPORT QColor qlxShadowColor(const plat::Layer &layer);
QLXSHARED_EXPORT void setQlxShadowColor(plat::Layer &layer, const QColor &color);

// ((bounds.x + width) * anchor.x, (bounds.y + height) * anchor.y), each in
// single precision.
QLXSHARED_EXPORT QPointF anchorPosition(const plat::Layer &layer);

// The first sublayer with the name; with recurse, a match inside an earlier
// sublayer's subtree wins over later sublayers, and a matching descendant of
// a sublayer wins over the sublayer itself. Null when none matches.
QLXSHARED_EXPORT plat::LayerPtr sublayerWithName(const plat::Layer &layer, const QString &name, bool recurse);
QLXSHARED_EXPORT plat::LayerPtr sublayerWithName(const plat::Layer &layer, const QString &name);

// The text fitted to the layer's bounds (truncated to whole points), step 1.
QLXSHARED_EXPORT FontSizingInfo fontSizingInfoFor(const plat::Layer &layer, const QString &text);
// The fitted font, white text and, with shadow, a white shadow of blur 10
// and offset (0, -10).
QLXSHARED_EXPORT QVariantMap fontAttributesToFit(const plat::Layer &layer, const QString &text, bool shadow = false);

// Sets the opacity from a number (any numeric QVariant); other values are
// ignored.
QLXSHARED_EXPORT void setOpacityAsNSNumber(plat::Layer &layer, const QVariant &number);

// The layer (model values, with its sublayers) rendered into an image of its
// frame size x its contents scale, RGBA premultiplied; a null image when the
// size is empty or cannot be allocated.
QLXSHARED_EXPORT QImage cgImageRef(plat::Layer &layer);

// Offers the event to the layer's sublayers, depth first (each sublayer's own
// subtree before the sublayer): the first that answers the selector with
// true ends the walk with true. The layer itself is never asked.
QLXSHARED_EXPORT bool propagateToLayer(const plat::Layer &layer, const LayerEventSelector &selector,
                                       const QMouseEvent &event);

} // namespace LayerAdditions
