#pragma once
// A drop shadow of the dark look: colour, blur radius and offset (offset in
// points with y upwards, so (0, -1) falls one point below). Shadows are
// shared and never change once made; a theme entry that names another
// entry's shadow holds the very same object.
//
// Threads: immutable once made; safe on every thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <memory>

class QLXSHAREDMODERN_EXPORT QLXShadow
{
public:
    QLXShadow(const QColor &shadowColor, double shadowBlurRadius, const QSizeF &shadowOffset)
        : m_shadowColor(shadowColor)
        , m_shadowBlurRadius(shadowBlurRadius)
        , m_shadowOffset(shadowOffset)
    {}

    static std::shared_ptr<const QLXShadow> shadow(const QColor &colour, double blurRadius, const QSizeF &offset)
    {
        return std::make_shared<const QLXShadow>(colour, blurRadius, offset);
    }

    const QColor &shadowColor() const { return m_shadowColor; }
    double shadowBlurRadius() const { return m_shadowBlurRadius; }
    const QSizeF &shadowOffset() const { return m_shadowOffset; }

private:
    const QColor m_shadowColor;
    const double m_shadowBlurRadius;
    const QSizeF m_shadowOffset;
};

using QLXShadowRef = std::shared_ptr<const QLXShadow>;
