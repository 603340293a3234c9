#pragma once
// A point kept both in points and in pixels with the two scales of
// ZephroGeometry. Both measures are stored; the constructors derive one from
// the other unrounded; the setters change only the measure they name.
//
// Archived under "ZephroPoint" (superclass "ZephroGeometry") with the keys
// "_pointInPoints" and "_pointInPixels" after the geometry's.
//
// Key-value access: "pointInPoints", "pointInPixels" (QPointF).
//
// Threads: no lock; changed by one thread at a time.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroUnit.h"

#include <QtCore/QPointF>

class QLXSHAREDMODERN_EXPORT ZephroPoint : public ZephroGeometry
{
public:
    static const QString kClassName; // "ZephroPoint"
    static const QString kPointInPointsKey; // "_pointInPoints"
    static const QString kPointInPixelsKey; // "_pointInPixels"

    // The origin at both scales 1 (for copying and decoding).
    ZephroPoint();
    // The point given in `unit`; the other unit is derived from it. Throws as
    // ZephroGeometry's constructor for a zero scale.
    ZephroPoint(QPointF point, ZephroUnit unit, double backingScale, double recordingScale);
    ~ZephroPoint() override;

    static std::shared_ptr<ZephroPoint> pointUsingPoints(QPointF points, double backingScale, double recordingScale);
    static std::shared_ptr<ZephroPoint> pointUsingPixels(QPointF pixels, double backingScale, double recordingScale);

    std::shared_ptr<ZephroGeometry> copyGeometry() const override;
    std::shared_ptr<ZephroPoint> copy() const;

    // Each coordinate divided (multiplied) by pointsToPixelsScale().
    QPointF pixelsToPoints(QPointF pixels) const;
    QPointF pointsToPixels(QPointF points) const;

    // A copy whose x in pixels is rounded up to a multiple of 32 (whole part
    // first; y stays) and whose points follow the new pixels.
    std::shared_ptr<ZephroPoint> roundWidthToMultipleOf32() const;
    // A copy whose points are truncated toward zero (the options are not
    // used) and whose pixels follow them.
    std::shared_ptr<ZephroPoint> integralize(AlignmentOptions options = {}) const;

    // The geometry's equality (class and scales) and exactly equal x and y in
    // both units.
    bool isEqualToPoint(const ZephroPoint *other) const;
    std::uint64_t hash() const override;
    // The geometry's description with ", pointInPoints.x=…, pointInPoints.y=…,
    // pointInPixels.x=…, pointInPixels.y=…" before its closing ">".
    QString description() const override;

    QPointF pointInPoints() const { return m_pointInPoints; }
    void setPointInPoints(QPointF point);
    QPointF pointInPixels() const { return m_pointInPixels; }
    void setPointInPixels(QPointF point);

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    QString className() const override;

protected:
    const plat::PropertyTable *propertyTable() const override;
    bool isEqualToSameClass(const ZephroGeometry &other) const override;
    std::shared_ptr<ZephroGeometry> roundGeometryWidthToMultipleOf32() const override;
    std::shared_ptr<ZephroGeometry> integralizeGeometry(AlignmentOptions options) const override;
    void copyPointInto(ZephroPoint &copy) const;

private:
    QPointF m_pointInPoints;
    QPointF m_pointInPixels;
};
