#pragma once
// A size kept both in points and in pixels with the two scales of
// ZephroGeometry, and a label for size lists ("Custom: 1280 x 720"). The unit
// a size is made from is truncated to whole numbers; the other is derived
// from it unrounded (1281 pixels at scale 2 are 640.5 points).
//
// Archived under "ZephroSize" (superclass "ZephroGeometry") with the keys
// "_label", "_sizeInPoints" and "_sizeInPixels" after the geometry's. The
// label postfix is not archived: a decoded or copied size has the empty
// postfix.
//
// Key-value access: "label", "labelPostfix", "sizeInPoints", "sizeInPixels",
// and read-only "areaInPoints", "labelIncludingPostfix", "isEmpty".
//
// Threads: label, labelPostfix, sizeInPoints and sizeInPixels are each read
// and written whole under the object's mutex; the two units are not changed
// together atomically. The scales are not locked (see ZephroGeometry).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroUnit.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <mutex>

class ZephroRect;

class QLXSHAREDMODERN_EXPORT ZephroSize : public ZephroGeometry
{
public:
    static const QString kClassName; // "ZephroSize"
    static const QString kLabelKey; // "_label"
    static const QString kSizeInPointsKey; // "_sizeInPoints"
    static const QString kSizeInPixelsKey; // "_sizeInPixels"

    // 0 x 0 at both scales 1 with empty texts (for copying and decoding).
    ZephroSize();
    // The size given in `unit`, truncated toward zero; the other unit is
    // derived from it. The label is labelPrefix followed by the size in whole
    // points ("%@%d x %d") when both are 0 or more, else the prefix alone; the
    // postfix is empty. Throws as ZephroGeometry's constructor for a zero scale.
    ZephroSize(const QString &labelPrefix, QSizeF size, ZephroUnit unit, double backingScale, double recordingScale);
    ~ZephroSize() override;

    // --- Factories (each makes a ZephroSize) ------------------------------
    // Built from the points at scales 1 (label from them), then the given
    // pixels stored unchanged and the recording scale set to pixel width /
    // point width. When that ratio is 0 or not finite (a zero width), the
    // recording scale stays 1.
    static std::shared_ptr<ZephroSize> sizeWithPoints(QSizeF points, QSizeF pixels);
    static std::shared_ptr<ZephroSize> sizeWithPixels(QSizeF pixels, double backingScale);
    static std::shared_ptr<ZephroSize> sizeWithPoints(QSizeF points, double backingScale);
    static std::shared_ptr<ZephroSize> sizeWithPoints(QSizeF points, double backingScale, double recordingScale);
    static std::shared_ptr<ZephroSize> sizeWithPixels(QSizeF pixels, double backingScale, double recordingScale);
    static std::shared_ptr<ZephroSize> sizeWithLabel(const QString &labelPrefix, QSizeF points, double backingScale);
    static std::shared_ptr<ZephroSize> sizeWithLabel(const QString &labelPrefix, QSizeF points, double backingScale,
                                                     double recordingScale);
    // 0 x 0 pixels at scales 1.
    static std::shared_ptr<ZephroSize> zeroSize();

    std::shared_ptr<ZephroGeometry> copyGeometry() const override;
    // Label, both units and the scales; not the postfix.
    std::shared_ptr<ZephroSize> copy() const;

    // --- Conversions ------------------------------------------------------
    QSizeF pixelsToPoints(QSizeF pixels) const;
    QSizeF pointsToPixels(QSizeF points) const;
    // Each dimension truncated toward zero through a 32-bit integer.
    static QSizeF floorSize(QSizeF size);

    // --- Changes of this size ---------------------------------------------
    // Pixels become width x x, height x y (not truncated); points follow.
    void multiplyBy(double x, double y);
    // Takes the other size's units, scales and label (not its postfix).
    void takeValuesFrom(const ZephroSize &other);

    // --- Derived values ---------------------------------------------------
    double areaInPoints() const;
    // "%@ %@": the label, a blank, the postfix.
    QString labelIncludingPostfix() const;
    QVariant sizeInPixelsValue() const { return QVariant(sizeInPixels()); }
    QVariant sizeInPointsValue() const { return QVariant(sizeInPoints()); }
    // Width or height in pixels 0 or less.
    bool isEmpty() const;

    // floorSize of both sizes, then each dimension within 1.0.
    bool isEqualInPixels(QSizeF pixels) const;
    bool isEqualInPoints(QSizeF points) const;
    // -1, 0 or 1 comparing the areas in points; anything but a size
    // (null included) gives -1.
    int compare(const ZephroGeometry *other) const;

    // A copy whose pixels have their width rounded up to a multiple of 32
    // (the height following the aspect ratio) and whose points follow.
    std::shared_ptr<ZephroSize> roundWidthToMultipleOf32() const;
    // A copy whose points are truncated toward zero (options not used) and
    // whose pixels follow.
    std::shared_ptr<ZephroSize> integralize(AlignmentOptions options = {}) const;
    // The rectangle at (0, 0) of this size in points with this size's scales.
    std::shared_ptr<ZephroRect> asRectWithZeroOrigin() const;

    // --- Geometry and texture use ------------------------------------------
    // The scene graph builds geometry in points and fills textures in pixels.
    // (ZephroSizeOSG.cpp)
    QSizeF sizeForTextureUse() const;
    QSizeF sizeForGeometryUse() const;
    bool isEqualForGeometry(QSizeF points) const;

    // --- Equality ---------------------------------------------------------
    // The geometry's equality and exactly equal width and height in points and
    // pixels and area; label and postfix are not compared (nor hashed).
    bool isEqualToSize(const ZephroSize *other) const;
    std::uint64_t hash() const override;
    // The geometry's description with ", label=…, sizeInPoints=WxH,
    // sizeInPixels=WxH" before its closing ">".
    QString description() const override;

    // --- Properties -------------------------------------------------------
    QString label() const;
    void setLabel(const QString &label);
    QString labelPostfix() const;
    void setLabelPostfix(const QString &postfix);
    QSizeF sizeInPoints() const;
    void setSizeInPoints(QSizeF size);
    QSizeF sizeInPixels() const;
    void setSizeInPixels(QSizeF size);

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    QString className() const override;

protected:
    const plat::PropertyTable *propertyTable() const override;
    bool isEqualToSameClass(const ZephroGeometry &other) const override;
    std::shared_ptr<ZephroGeometry> roundGeometryWidthToMultipleOf32() const override;
    std::shared_ptr<ZephroGeometry> integralizeGeometry(AlignmentOptions options) const override;
    void copySizeInto(ZephroSize &copy) const;

private:
    void makeLabel(const QString &prefix);
    // Stores both units without announcing (construction and copies).
    void storeUnits(QSizeF points, QSizeF pixels);

    mutable std::mutex m_mutex; // guards the four fields below
    QString m_label;
    QString m_labelPostfix;
    QSizeF m_sizeInPoints {0, 0};
    QSizeF m_sizeInPixels {0, 0};
};
