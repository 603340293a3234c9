#pragma once
// The timing curve of a transition: given the linear progress (0 to 1) it
// answers the eased progress. Curves 0-3 are the standard ease-in-out,
// ease-in, ease-out and linear curves (cubic, as Qt's QEasingCurve has
// them); 4-12 are osgAnimation's bounce, back (overshoot) and elastic
// functions (QLXOSGMotionAnimation). The progress is clamped to 0..1; the
// value is not (an overshooting curve leaves 0..1).
//
// Threads: owned by its caller (the transition scene item, on the thread
// that renders the scene); no locks.
#include "QLXSharedEditingExport.h"

#include <memory>

class QLXSHAREDEDITING_EXPORT TransitionAnimationCurve
{
public:
    virtual ~TransitionAnimationCurve() = default;

    double durationSeconds() const { return m_duration; }
    void setDurationSeconds(double seconds) { m_duration = seconds; }
    float currentProgress() const { return m_progress; }
    // Stores the progress, clamped to 0..1 (NaN counts as 0).
    void setCurrentProgress(float progress);
    // The curve's value at the current progress.
    float currentValue() const { return value(m_progress); }
    // The curve's value at a progress (clamped as above).
    virtual float value(float progress) const = 0;

protected:
    static float clampProgress(float progress);

private:
    double m_duration = 1.0;
    float m_progress = 0;
};

// Curves 0-3: 0 ease-in-out, 1 ease-in, 2 ease-out, 3 linear (any other
// number is linear).
class QLXSHAREDEDITING_EXPORT PlatformAnimationCurve : public TransitionAnimationCurve
{
public:
    explicit PlatformAnimationCurve(unsigned curve);
    unsigned curve() const { return m_curve; }
    float value(float progress) const override;

private:
    unsigned m_curve;
};
