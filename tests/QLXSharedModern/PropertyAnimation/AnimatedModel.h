#pragma once
// A small model object for the animation tests: an opacity (counting how
// often its getter runs), a name and a whole-number count, reachable by
// key-value access.
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QString>

namespace animationtest {

class AnimatedModel : public plat::Observable
{
public:
    double opacity() const
    {
        ++opacityReads;
        return m_opacity;
    }
    void setOpacity(double opacity)
    {
        ++opacityWrites;
        m_opacity = opacity;
    }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int count() const { return m_count; }
    void setCount(int count) { m_count = count; }

    mutable int opacityReads = 0;
    int opacityWrites = 0;

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add(QStringLiteral("opacity"), &AnimatedModel::opacity, &AnimatedModel::setOpacity)
                .add(QStringLiteral("name"), &AnimatedModel::name, &AnimatedModel::setName)
                .add(QStringLiteral("count"), &AnimatedModel::count, &AnimatedModel::setCount);
            return t;
        }();
        return &table;
    }

private:
    double m_opacity = 1.0;
    QString m_name = QStringLiteral("layer");
    int m_count = 0;
};

} // namespace animationtest
