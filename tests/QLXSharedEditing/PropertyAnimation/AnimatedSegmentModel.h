#pragma once
// A small model object for the animation tests: an opacity and a scale that
// announce their changes and count how often they are written.
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/PropertyTable.h"

namespace propanimtest {

class AnimatedSegmentModel : public plat::Observable
{
public:
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        ++writes;
        willChange(QStringLiteral("opacity"));
        m_opacity = opacity;
        didChange(QStringLiteral("opacity"));
    }
    double scale() const { return m_scale; }
    void setScale(double scale)
    {
        ++writes;
        willChange(QStringLiteral("scale"));
        m_scale = scale;
        didChange(QStringLiteral("scale"));
    }

    int writes = 0;

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add(QStringLiteral("opacity"), &AnimatedSegmentModel::opacity, &AnimatedSegmentModel::setOpacity)
                .add(QStringLiteral("scale"), &AnimatedSegmentModel::scale, &AnimatedSegmentModel::setScale);
            return t;
        }();
        return &table;
    }

private:
    double m_opacity = 1.0;
    double m_scale = 1.0;
};

} // namespace propanimtest
