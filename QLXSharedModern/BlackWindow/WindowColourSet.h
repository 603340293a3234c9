#pragma once
// The colours one title-bar drawing callback draws with: the outer border,
// the highlight rim, the active and inactive fills and the window surface.
// Colours are values; an empty (invalid) colour means "not set".
//
// Threads: main thread, like all drawing.
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <memory>

class QLXSHAREDMODERN_EXPORT WindowColourSet
{
public:
    WindowColourSet() = default;
    virtual ~WindowColourSet() = default;
    WindowColourSet(const WindowColourSet &) = default;
    WindowColourSet &operator=(const WindowColourSet &) = default;

    // A new set holding the same eleven colours.
    virtual std::shared_ptr<WindowColourSet> copy() const { return std::make_shared<WindowColourSet>(*this); }

    // The surface gradient of a window of that size: the top colour at 0 and
    // at 24 / height (the top 24 points are solid), the bottom colour at 1.
    // Null when either surface colour is not set; the middle stop is kept
    // inside 0 ... 1 for windows lower than 24 points.
    std::shared_ptr<const QLXGradient> windowGradient(const QSizeF &size) const;

    QColor windowBorderStart;
    QColor windowBorderEnd;
    QColor windowBorderHighlightStart;
    QColor windowBorderHighlightCloseButtonMid;
    QColor windowBorderHighlightEnd;
    QColor titleBarStartColor;
    QColor titleBarEndColor;
    QColor inactiveTitleBarStartColor;
    QColor inactiveTitleBarEndColor;
    QColor windowGradientTopColour;
    QColor windowGradientBottomColour;
};

using WindowColourSetRef = std::shared_ptr<WindowColourSet>;
