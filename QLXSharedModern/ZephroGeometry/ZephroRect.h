#pragma once
// A rectangle made of a ZephroPoint origin and a ZephroSize, each with its own
// scales. The rectangle's backing scale is its size's (setting it sets the
// size's and the origin's without recomputing their pixels); its recording
// scale is its own.
//
// Rectangles that pass through the edge operations (convertRectToEdges,
// convertEdgesToRect, fitCroppingRectInsideReceiverRect) and the project's
// crop rectangle have their origin at the rectangle's centre; the other
// operations do not interpret the origin.
//
// Archived under "ZephroRect" (superclass "ZephroGeometry") with the keys
// "_origin" (an archived ZephroPoint) and "_size" (an archived ZephroSize)
// after the geometry's. A missing part decodes as a zero part at the
// rectangle's scales.
//
// Key-value access: "origin", "size", "originInPoints" (read-only),
// "originInPixels", "sizeInPoints", "sizeInPixels", "rectInPoints",
// "rectInPixels", "aspectRatio" (read-only); "sizeInPixels", "rectInPixels"
// and "originInPixels" also change with their points and "backingScale".
//
// Threads: origin and size are each read and replaced whole under the
// object's mutex; the scales are not locked (see ZephroGeometry).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroPoint.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"
#include "QLXSharedModern/ZephroGeometry/ZephroUnit.h"

#include <QtCore/QRectF>

#include <mutex>

class QLXSHAREDMODERN_EXPORT ZephroRect : public ZephroGeometry
{
public:
    static const QString kClassName; // "ZephroRect"
    static const QString kOriginKey; // "_origin"
    static const QString kSizeKey; // "_size"

    // A zero origin and size at scales 1 (for copying and decoding).
    ZephroRect();
    // Origin and size given in `unit` (the size truncated); both parts get
    // the same scales. Throws as ZephroGeometry's constructor for a zero scale.
    ZephroRect(QPointF origin, QSizeF size, ZephroUnit unit, double backingScale, double recordingScale);
    ~ZephroRect() override;

    static std::shared_ptr<ZephroRect> rectWithPoints(const QRectF &points, double backingScale, double recordingScale);
    static std::shared_ptr<ZephroRect> rectWithPixels(const QRectF &pixels, double backingScale, double recordingScale);

    std::shared_ptr<ZephroGeometry> copyGeometry() const override;
    // The scales and copies (not shared references) of origin and size.
    std::shared_ptr<ZephroRect> copy() const;

    // A copy whose size is the size's roundWidthToMultipleOf32(); the origin
    // stays.
    std::shared_ptr<ZephroRect> roundWidthToMultipleOf32() const;
    // A copy whose size is the size (in points, truncated) of the rectangle
    // integralRectWithOptions() makes of rectInPoints(); the origin stays.
    std::shared_ptr<ZephroRect> integralize(AlignmentOptions options) const;
    // A rectangle from the pixels (x, y, width, height) each multiplied by
    // 1 - f, f first limited to 0...1 (NaN counts as 1), with this
    // rectangle's scales.
    std::shared_ptr<ZephroRect> reduceBy(double f) const;

    // --- Parts and derived values -------------------------------------------
    std::shared_ptr<ZephroPoint> origin() const;
    // A null part is replaced by a zero one at this rectangle's scales.
    void setOrigin(std::shared_ptr<ZephroPoint> origin);
    std::shared_ptr<ZephroSize> size() const;
    void setSize(std::shared_ptr<ZephroSize> size);

    QPointF originInPoints() const;
    QPointF originInPixels() const;
    QSizeF sizeInPoints() const;
    QSizeF sizeInPixels() const;
    QRectF rectInPoints() const;
    QRectF rectInPixels() const;
    // Width / height in points.
    double aspectRatio() const;

    // Replace the origin and the size by new parts made with this
    // rectangle's scales (sizes truncated).
    void setRectInPoints(const QRectF &points);
    void setRectInPixels(const QRectF &pixels);
    void setSizeInPoints(QSizeF points);
    void setSizeInPixels(QSizeF pixels);
    void setOriginInPixels(QPointF pixels);

    double backingScale() const override;
    void setBackingScale(double backingScale) override;

    // --- Geometry and texture use (ZephroRectOSG.cpp) -------------------------
    QRectF rectForGeometryUse() const;
    QRectF rectForTextureUse() const;
    QPointF originForGeometryUse() const;
    // The rectangle's origin read as its centre; answers its edges as
    // (left, bottom, right, top) in the four numbers of a QRectF.
    static QRectF convertRectToEdges(const QRectF &centredRect);
    // The inverse: centre and size from (left, bottom, right, top).
    static QRectF convertEdgesToRect(const QRectF &edges);
    // The crop limited to this rectangle (both centred): the larger left and
    // bottom, the smaller right and top, back as a centred rectangle in points
    // with the crop's scales. A crop that does not overlap gives a negative
    // width or height.
    std::shared_ptr<ZephroRect> fitCroppingRectInsideReceiverRect(const ZephroRect &crop) const;

    // --- Equality -----------------------------------------------------------
    // The geometry's equality, then the origins and sizes (the same objects or
    // equal).
    bool isEqualToRect(const ZephroRect *other) const;
    std::uint64_t hash() const override;
    // "<ZephroRect:  points: {x,y w,h}, pixels: {x,y w,h}, back.scale=…,
    // rec.scale=…>".
    QString description() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    QString className() const override;

protected:
    const plat::PropertyTable *propertyTable() const override;
    bool isEqualToSameClass(const ZephroGeometry &other) const override;
    std::shared_ptr<ZephroGeometry> roundGeometryWidthToMultipleOf32() const override;
    std::shared_ptr<ZephroGeometry> integralizeGeometry(AlignmentOptions options) const override;

private:
    // Replaces both parts in one step and announces the given keys.
    void replaceParts(std::shared_ptr<ZephroPoint> origin, std::shared_ptr<ZephroSize> size,
                      const QString &announcedKey);
    std::shared_ptr<ZephroPoint> zeroOrigin() const;
    std::shared_ptr<ZephroSize> zeroSizePart() const;

    mutable std::mutex m_mutex; // guards m_origin and m_size (the references)
    std::shared_ptr<ZephroPoint> m_origin;
    std::shared_ptr<ZephroSize> m_size;
};
