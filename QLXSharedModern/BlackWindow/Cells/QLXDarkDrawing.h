#pragma once
// Drawing pieces the dark cells share: gradients at an angle inside a path,
// shadows (QPainter has none: a blurred copy drawn through an offscreen
// image), the capsule outline and alignment to whole points.
//
// Threads: whichever thread owns the painter; no shared state.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/BlackWindow/QLXShadow.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <memory>

class QPainter;

namespace qlx_dark_drawing {

// A capsule around rect: r = h/2, a half circle around (x + r, y + r + dy)
// from 90 to 270 degrees and one around (x + w - r, y + r + dy) from 270 to
// 90 degrees, closed. Angles run as on a y-up plane; in the control's y-down
// space the left arc bulges to the left, the right one to the right.
QLXSHAREDMODERN_EXPORT QPainterPath capsulePath(const QRectF &rect, double centreOffsetY);

// rect with every edge moved to the nearest whole point.
QLXSHAREDMODERN_EXPORT QRectF integralRectNearest(const QRectF &rect);

// Fills path with the gradient's stops laid across the path's bounds at the
// angle (90: first colour at the top of a control, 270: at the bottom). A
// null gradient or one without stops fills nothing.
QLXSHAREDMODERN_EXPORT void fillPathWithGradient(QPainter &painter, const QPainterPath &path,
                                                 const std::shared_ptr<const QLXGradient> &gradient,
                                                 double angleDegrees);

// Strokes path with the pen, with the shadow under it when one is given
// (offset y upwards as shadows carry it; blur radius in points, drawn
// through an offscreen image at the painter's device-pixel ratio).
QLXSHAREDMODERN_EXPORT void strokePathWithShadow(QPainter &painter, const QPainterPath &path, const QPen &pen,
                                                 const QLXShadowRef &shadow);

// Box-blurs an ARGB32-premultiplied image in place (three passes approach a
// Gaussian); radius in pixels, 0 leaves it as it is.
QLXSHAREDMODERN_EXPORT void blurImage(QImage &image, int radiusPixels);

} // namespace qlx_dark_drawing
