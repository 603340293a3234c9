#include "QLXShared/Source/Animators/NSAnimationIntegrator.h"

#include "QLXShared/Source/Animators/CurvedAnimation.h"

#include <algorithm>
#include <cmath>

NSAnimationIntegrator::NSAnimationIntegrator(std::shared_ptr<CurvedAnimation> animation)
    : m_animation(std::move(animation))
{}

std::shared_ptr<NSAnimationIntegrator> NSAnimationIntegrator::integratorFor(std::shared_ptr<CurvedAnimation> animation)
{
    return std::make_shared<NSAnimationIntegrator>(std::move(animation));
}

double NSAnimationIntegrator::currentValueForProgress(float progress)
{
    if (!m_animation)
        return 0.0;
    m_animation->setCurrentProgress(progress);
    float v = m_animation->currentAnimationValue();
    if (m_inverted)
        v = 1.0f - v;
    if (m_scale)
        v = float(v * float(m_maximum - m_minimum) + float(m_minimum));
    return v;
}

double NSAnimationIntegrator::partitionIncrement() const { return 1.0 / m_slices; }

double NSAnimationIntegrator::integralForProgress(double x)
{
    if (std::isnan(x))
        x = 0;
    x = std::clamp(x, 0.0, 1.0);
    const double a = partitionIncrement();
    double sum = 0, previous = 0;
    // Count the samples instead of accumulating m, so rounding cannot drop
    // or add a sample at the end.
    for (int i = 0;; ++i) {
        const double m = a / 2 + i * a;
        if (m > x + 1e-12)
            break;
        sum += currentValueForProgress(float(m)) * (m - previous);
        previous = m;
    }
    return sum;
}

double NSAnimationIntegrator::rateOfChangeForProgress(double x)
{
    const double a = partitionIncrement();
    return (currentValueForProgress(float(x + 3 * a / 2)) - currentValueForProgress(float(x + a / 2))) / a;
}
