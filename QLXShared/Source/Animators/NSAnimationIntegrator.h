#pragma once
// Reads an animation's value curve as a function of progress and
// integrates or differentiates it numerically over `slices` equal parts of
// [0, 1]. Optionally the value is inverted (1 - v) and mapped into
// [minimum, maximum]. Meant for animations that are not running.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <memory>

class CurvedAnimation;

class QLXSHARED_EXPORT NSAnimationIntegrator
{
public:
    explicit NSAnimationIntegrator(std::shared_ptr<CurvedAnimation> animation);
    static std::shared_ptr<NSAnimationIntegrator> integratorFor(std::shared_ptr<CurvedAnimation> animation);

    // The curve value at p (single precision), inverted and mapped as set.
    double currentValueForProgress(float progress);
    double partitionIncrement() const;
    // Midpoint sum of the value from 0 to x (clamped to [0, 1]; NaN counts
    // as 0): samples at a/2, 3a/2, …, the first weighted a/2, later ones a.
    double integralForProgress(double x);
    // (value at x + 3a/2 - value at x + a/2) / a.
    double rateOfChangeForProgress(double x);

    std::shared_ptr<CurvedAnimation> animation() const { return m_animation; }
    void setAnimation(std::shared_ptr<CurvedAnimation> animation) { m_animation = std::move(animation); }
    int slices() const { return m_slices; }
    void setSlices(int slices) { m_slices = slices > 0 ? slices : 1; }
    bool inverted() const { return m_inverted; }
    void setInverted(bool inverted) { m_inverted = inverted; }
    bool scale() const { return m_scale; }
    void setScale(bool scale) { m_scale = scale; }
    double minimum() const { return m_minimum; }
    void setMinimum(double minimum) { m_minimum = minimum; }
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum) { m_maximum = maximum; }

private:
    std::shared_ptr<CurvedAnimation> m_animation;
    int m_slices = 500;
    bool m_inverted = false;
    bool m_scale = false;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
};
