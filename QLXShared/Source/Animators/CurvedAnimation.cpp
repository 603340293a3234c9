#include "QLXShared/Source/Animators/CurvedAnimation.h"

#include "QLXShared/Source/Animators/AnimationCurveDelegate.h"

#include <QtCore/QPointF>

#include <algorithm>
#include <cmath>
#include <limits>

QEasingCurve CurvedAnimation::defaultCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

CurvedAnimation::CurvedAnimation(QObject *parent)
    : QVariantAnimation(parent)
    , m_curve(defaultCurve())
{
    // The value Qt animates is the plain progress; the curve is applied here.
    setStartValue(0.0);
    setEndValue(1.0);
    setEasingCurve(QEasingCurve::Linear);
    connect(this, &QAbstractAnimation::finished, this, [this] { finishedRunning(); });
}

CurvedAnimation::~CurvedAnimation() = default;

void CurvedAnimation::setDurationSeconds(double seconds)
{
    const double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    setDuration(int(std::min(ms, double(std::numeric_limits<int>::max()))));
}

float CurvedAnimation::valueForProgress(float progress)
{
    const float p = std::clamp(progress, 0.0f, 1.0f);
    if (m_delegate)
        if (std::optional<float> value = m_delegate->animationValueForProgress(*this, p))
            return *value;
    return float(m_curve.valueForProgress(p));
}

void CurvedAnimation::setCurrentProgress(float progress)
{
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    m_value = valueForProgress(m_progress);
    progressChanged(m_value);
}

void CurvedAnimation::updateCurrentValue(const QVariant &value)
{
    if (state() != QAbstractAnimation::Running)
        return;
    // Qt also reports the progress the animation starts at; one step per
    // progress is enough.
    const float progress = value.toFloat();
    if (progress == m_progress)
        return;
    setCurrentProgress(progress);
}

void CurvedAnimation::progressChanged(float) {}

void CurvedAnimation::startAnimation()
{
    if (m_delegate && !m_delegate->animationShouldStart(*this))
        return;
    m_stopping = false;
    start();
}

void CurvedAnimation::stopAnimation()
{
    const bool wasRunning = state() != QAbstractAnimation::Stopped;
    m_stopping = true;
    stop();
    if (wasRunning && m_delegate)
        m_delegate->animationDidStop(*this);
}

void CurvedAnimation::finishedRunning()
{
    if (m_stopping)
        return;
    // Make sure the last step saw progress 1.
    if (m_progress < 1.0f)
        setCurrentProgress(1.0f);
    if (m_delegate)
        m_delegate->animationDidEnd(*this);
}
