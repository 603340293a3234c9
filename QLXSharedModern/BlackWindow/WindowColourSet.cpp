#include "QLXSharedModern/BlackWindow/WindowColourSet.h"

#include <algorithm>

std::shared_ptr<const QLXGradient> WindowColourSet::windowGradient(const QSizeF &size) const
{
    if (!windowGradientTopColour.isValid() || !windowGradientBottomColour.isValid())
        return nullptr;
    const double solidTop = size.height() > 0 ? 24.0 / size.height() : 1.0;
    auto gradient = std::make_shared<QLXGradient>();
    gradient->addColor(windowGradientTopColour, 0.0f);
    gradient->addColor(windowGradientTopColour, float(std::clamp(solidTop, 0.0, 1.0)));
    gradient->addColor(windowGradientBottomColour, 1.0f);
    return gradient;
}
