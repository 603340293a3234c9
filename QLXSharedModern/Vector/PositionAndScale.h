#pragma once
// A position with a uniform scale: the value of the pan-and-zoom animation,
// interpolated as one value.
//
// Archived under "PositionAndScale" with the keys "position" (point) and
// "scaled" (double). An archive without "scaled" keeps the scale 1 of a new
// value (a missing scale would otherwise collapse the picture to nothing).
//
// Threads: position and scale are each read and written whole under the
// object's mutex.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT PositionAndScale : public plat::Coding
{
public:
    static const QString kClassName; // "PositionAndScale"
    static const QString kPositionKey; // "position"
    static const QString kScaleKey; // "scaled"

    // Position (0, 0), scale 1.
    PositionAndScale();
    PositionAndScale(QPointF position, double scale);
    ~PositionAndScale() override;

    // A new value at (0, 0) with scale 1.
    static std::shared_ptr<PositionAndScale> identity();
    static std::shared_ptr<PositionAndScale> positionWithScale(QPointF position, double scale);

    // A new instance of this object's class with the same values.
    virtual std::shared_ptr<PositionAndScale> copy() const;

    QPointF position() const;
    void setPosition(QPointF position);
    double scale() const;
    void setScale(double scale);

    // True for the same object; false for null or an object of another class;
    // otherwise isEqualToScale().
    bool isEqual(const PositionAndScale *other) const;
    // x, y and scale exactly equal.
    bool isEqualToScale(const PositionAndScale *other) const;
    std::uint64_t hash() const;
    // "[12.000000x34.000000 @2.00x]".
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex; // guards m_position and m_scale
    QPointF m_position {0, 0};
    double m_scale = 1.0;
};
