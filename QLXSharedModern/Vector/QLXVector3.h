#pragma once
// A vector of three doubles with a lock: segments keep their translation,
// scale and rotation in it, and presets store its text form.
//
// While the vector is locked its setters (setX, setY, setZ,
// setUniformScaleInXZ) change nothing, so every arithmetic operation (which
// copies the vector and writes the result through the copy's setters) answers
// an unchanged, locked copy. setLocked() always works.
//
// Text form (stored in presets): "%lf,%lf,%lf,%d": x, y and z with six
// decimals and the lock as 0 or 1, comma-separated without blanks, with a
// period as the decimal separator whatever the locale.
//
// Archived under "QLXVector3" with the keys "xval", "yval", "zval" (doubles)
// and "locked" (bool).
//
// Key-value access: "x", "y", "z", "locked", "uniformScaleInXZ" (follows x and
// z). Validation never refuses: a proposed nil becomes the key's current
// value, so bindings cannot clear a component.
//
// Threads: the lock flag is atomic; the components are not locked and are
// changed by one thread at a time (the thread that owns the segment).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QLXSHAREDMODERN_EXPORT QLXVector3 : public plat::Coding, public plat::Observable
{
public:
    static const QString kClassName; // "QLXVector3"
    static const QString kXKey; // "xval"
    static const QString kYKey; // "yval"
    static const QString kZKey; // "zval"
    static const QString kLockedKey; // "locked"
    static const QString kBadFormatException; // "BadFormat"

    // (0, 0, 0), unlocked.
    QLXVector3();
    QLXVector3(double x, double y, double z);
    ~QLXVector3() override;

    // --- Making vectors (all unlocked QLXVector3) ------------------------------
    static std::shared_ptr<QLXVector3> vectorWithX(double x, double y, double z);
    // (width, 0, height).
    static std::shared_ptr<QLXVector3> vectorWithSizeAsXZ(QSizeF size);
    static std::shared_ptr<QLXVector3> identity(); // (1, 1, 1)
    static std::shared_ptr<QLXVector3> zero(); // (0, 0, 0)
    // Reads the text form. Throws plat::Exception kBadFormatException ("Bad
    // number format for vector, expected 3 numbers") unless the text has
    // exactly four comma-separated parts; parts that are not numbers read as
    // 0; the vector is locked when the fourth part's integer is not 0.
    static std::shared_ptr<QLXVector3> vectorFromString(const QString &text);
    // The leading integer of the text (blanks skipped, optional sign, digits;
    // 0 without digits; saturating), independent of the locale.
    static std::int64_t nonLocaleAwareIntFromString(const QString &text);
    // The leading decimal number of the text (blanks skipped; sign, digits, a
    // period, digits, an exponent; reading stops at the first character that
    // does not belong to the number; 0 when there is none), independent of
    // the locale.
    static double nonLocaleAwareDoubleFromString(const QString &text);

    // A new, unlocked QLXVector3 with x, y and z, then this vector's lock: an
    // equal vector.
    std::shared_ptr<QLXVector3> copy() const;

    // --- Components -----------------------------------------------------------
    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    void setX(double x);
    void setY(double y);
    void setZ(double z);
    bool locked() const { return m_locked.load(); }
    void setLocked(bool locked);

    // √(x × z).
    double uniformScaleInXZ() const;
    // Gives x and z the uniform scale s while keeping their ratio, neither
    // falling below 0.001 (single precision); y stays. Nothing while locked.
    void setUniformScaleInXZ(double s);

    // (0, 0, 0), respectively (1, 1, 1), whatever the lock.
    bool isZero() const;
    bool isIdentity() const;

    // Through the setters from the other vector (so a locked vector keeps its
    // values), then the other vector's lock.
    void takeValuesFromOtherVector(const QLXVector3 &other);

    // --- Arithmetic: copies written through their setters -----------------------
    std::shared_ptr<QLXVector3> minus(const QLXVector3 &other) const;
    std::shared_ptr<QLXVector3> multiply(const QLXVector3 &other) const;
    std::shared_ptr<QLXVector3> add(const QLXVector3 &other) const;
    // Each component times f (a single-precision factor widened to double).
    std::shared_ptr<QLXVector3> multiplyComponents(float f) const;
    std::shared_ptr<QLXVector3> reciprocal() const;
    std::shared_ptr<QLXVector3> absolute() const;

    // --- Equality and text ------------------------------------------------------
    // False for null; true for the same object; else a QLXVector3 (or
    // subclass) with exactly equal components and the same lock.
    bool isEqual(const QLXVector3 *other) const;
    friend bool operator==(const QLXVector3 &a, const QLXVector3 &b) { return a.isEqual(&b); }
    // Agrees with isEqual (0 and -0 hash alike).
    std::uint64_t hash() const;
    // "{ x:1.00 y:2.00 z:3.00 locked:No }".
    QString description() const;
    // The text form.
    QString stringFromVector() const;

    // --- Key-value access and archiving -----------------------------------------
    bool validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error = nullptr) const override;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    // Sets a component through its setter's rule (nothing while locked).
    void setComponent(double &component, double value, const QString &key);

    double m_x = 0;
    double m_y = 0;
    double m_z = 0;
    std::atomic<bool> m_locked {false};
};
