#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"

#include <QtCore/QEasingCurve>

#include <algorithm>
#include <cmath>

float TransitionAnimationCurve::clampProgress(float progress)
{
    if (std::isnan(progress))
        return 0;
    return std::clamp(progress, 0.0f, 1.0f);
}

void TransitionAnimationCurve::setCurrentProgress(float progress) { m_progress = clampProgress(progress); }

PlatformAnimationCurve::PlatformAnimationCurve(unsigned curve)
    : m_curve(curve)
{}

float PlatformAnimationCurve::value(float progress) const
{
    QEasingCurve::Type type = QEasingCurve::Linear;
    switch (m_curve) {
    case 0: type = QEasingCurve::InOutCubic; break;
    case 1: type = QEasingCurve::InCubic; break;
    case 2: type = QEasingCurve::OutCubic; break;
    default: break;
    }
    return float(QEasingCurve(type).valueForProgress(clampProgress(progress)));
}
