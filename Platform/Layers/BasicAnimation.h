#pragma once
// An animation between two values of one property.
//
// Which values: from and to as given; from and by: from to from + by;
// by and to: to - by to to; only from: from to the current value; only to:
// the current value to to; only by: the current value to current + by;
// none: no change. "Current" is the property's value with the animations
// added before this one applied. Implicit animations store the old value as
// their from value.
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/PropertyAnimation.h"

#include <QtCore/QVariant>

namespace plat {

class PLAT_LAYERS_EXPORT BasicAnimation : public PropertyAnimation
{
public:
    BasicAnimation() = default;
    explicit BasicAnimation(const QString &keyPath)
        : PropertyAnimation(keyPath)
    {}
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(const QString &keyPath);

    std::shared_ptr<Animation> copy() const override;

    const QVariant &fromValue() const { return m_from; }
    void setFromValue(const QVariant &value) { m_from = value; }
    const QVariant &toValue() const { return m_to; }
    void setToValue(const QVariant &value) { m_to = value; }
    const QVariant &byValue() const { return m_by; }
    void setByValue(const QVariant &value) { m_by = value; }

    void applyTo(Layer &target, double elapsedSeconds) const override;
    // The value at eased progress p for a property whose current value is
    // `current`.
    QVariant valueAtProgress(double progress, const QVariant &current) const;

    QString description() const override;

private:
    QVariant m_from;
    QVariant m_to;
    QVariant m_by;
};

} // namespace plat
