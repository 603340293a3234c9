#pragma once
// Base of the scaled geometry values (ZephroPoint, ZephroSize, ZephroRect):
// the two scale factors that relate a measure in points to its measure in
// pixels.
//
//   pixels = points x recordingScale x backingScale
//
// The backing scale is the screen's pixels per point (1 when the output is not
// at double resolution); the recording scale is the further factor between the
// recorded pixels and the screen's pixels.
//
// Values are made by the factories and constructors of the subclasses, which
// refuse a scale of exactly 0 (named exceptions kBadRecordingScaleException,
// then kBadBackingScaleException). The scale setters and decoding keep the
// previous valid scale instead of storing 0, so a stored value never divides
// by a zero scale.
//
// Archived under the class name "ZephroGeometry" with the keys
// "_backingScale" and "_recordingScale" (doubles); subclasses write these
// first, then their own.
//
// Key-value access: "recordingScale", "backingScale", "pointsToPixelsScale"
// (read-only, follows both scales).
//
// Threads: no lock guards the scales; a value is changed by one thread at a
// time (in practice they are made, copied and handed over whole). The
// subclasses' atomic properties are guarded by each object's own mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ZephroGeometry/AlignmentOptions.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class QLXSHAREDMODERN_EXPORT ZephroGeometry : public plat::Coding, public plat::Observable
{
public:
    static const QString kClassName; // "ZephroGeometry"
    static const QString kBackingScaleKey; // "_backingScale"
    static const QString kRecordingScaleKey; // "_recordingScale"
    static const QString kBadRecordingScaleException; // "BadRecordingScale"
    static const QString kBadBackingScaleException; // "BadBackingScale"

    // Both scales 1; used by copying and decoding, which check nothing.
    ZephroGeometry();
    // Throws plat::Exception kBadRecordingScaleException ("Can't have a
    // recording scale of 0") when recordingScale is exactly 0, else
    // kBadBackingScaleException ("Can't have a backing scale of 0") when
    // backingScale is. Negative scales and NaN pass.
    ZephroGeometry(double recordingScale, double backingScale);
    ~ZephroGeometry() override;

    static std::shared_ptr<ZephroGeometry> geometryWithRecordingScale(double recordingScale, double backingScale);

    // A new instance of this object's class with the same values (the
    // subclasses copy their parts too).
    virtual std::shared_ptr<ZephroGeometry> copyGeometry() const;
    std::shared_ptr<ZephroGeometry> copy() const { return copyGeometry(); }

    // True for the same object; false for null or an object of another class;
    // otherwise the class's own comparison (isEqualToGeometry for this class,
    // isEqualToPoint/isEqualToSize/isEqualToRect for the subclasses).
    bool isEqual(const ZephroGeometry *other) const;
    // Both scales exactly equal (read through the accessors).
    bool isEqualToGeometry(const ZephroGeometry &other) const;
    // Agrees with isEqual: 31 x hash(backingScale) + hash(recordingScale).
    virtual std::uint64_t hash() const;
    // "<ZephroGeometry: recScale=1.00, backScale=2.00, pToPScale=2.00>".
    virtual QString description() const;

    double pointsToPixelsScale() const { return recordingScale() * backingScale(); }

    // The base answers an unchanged copy; the subclasses round their measures.
    // (Each subclass offers the same two under these names with its own type.)
    std::shared_ptr<ZephroGeometry> roundWidthToMultipleOf32() const { return roundGeometryWidthToMultipleOf32(); }
    std::shared_ptr<ZephroGeometry> integralize(AlignmentOptions options) const { return integralizeGeometry(options); }
    virtual std::shared_ptr<ZephroGeometry> roundGeometryWidthToMultipleOf32() const;
    virtual std::shared_ptr<ZephroGeometry> integralizeGeometry(AlignmentOptions options) const;

    double recordingScale() const { return m_recordingScale; }
    // A scale of 0 (or not finite) is refused: the previous one stays and a
    // warning is logged. Stored pixel values are not recomputed.
    void setRecordingScale(double recordingScale);
    virtual double backingScale() const { return m_backingScale; }
    virtual void setBackingScale(double backingScale);

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

    // The name shown in descriptions (the class's archive name).
    virtual QString className() const;

protected:
    const plat::PropertyTable *propertyTable() const override;
    static const plat::PropertyTable *staticPropertyTable();

    // The comparison isEqual() runs once both objects are of the same class.
    virtual bool isEqualToSameClass(const ZephroGeometry &other) const;
    // Copies the scales into a plain instance made by copyGeometry().
    void copyScalesInto(ZephroGeometry &copy) const;
    // Stores a scale without the zero check (for subclasses that keep their
    // parts' scales in step).
    void storeBackingScale(double backingScale) { m_backingScale = backingScale; }
    // The geometry's description with ", " and details inserted before its
    // closing ">" (or "<class: details>" when it has none).
    QString geometryDescriptionWith(const QString &details) const;
    // Whether a scale can be stored: not 0 and finite.
    static bool isUsableScale(double scale);

private:
    double m_recordingScale = 1.0;
    double m_backingScale = 1.0;
};

namespace zephro_detail {
// Hash of a double as equal numbers hash (0 and -0 alike).
QLXSHAREDMODERN_EXPORT std::uint64_t hashDouble(double value);
// Truncation toward zero through a 32-bit integer (saturating; NaN gives 0).
QLXSHAREDMODERN_EXPORT double truncateThroughInt32(double value);
} // namespace zephro_detail
