#pragma once
// A time-based animation on the main event loop whose current value (0 to
// 1) follows a curve of its progress: the delegate's curve when it gives
// one, else the easing curve (ease-in-ease-out by default, the platform's
// usual pacing). Progress may also be set by hand (setCurrentProgress),
// which moves the animation and updates its value. Subclasses act on each
// step (progressChanged).
//
// Threads: main thread only (a QObject of the main thread).
#include "QLXSharedExport.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>

#include <memory>

class AnimationCurveDelegate;

class QLXSHARED_EXPORT CurvedAnimation : public QVariantAnimation
{
    Q_OBJECT

public:
    // The curve used when none is set: a cubic ease in and out.
    static QEasingCurve defaultCurve();

    explicit CurvedAnimation(QObject *parent = nullptr);
    ~CurvedAnimation() override;

    double durationSeconds() const { return duration() / 1000.0; }
    void setDurationSeconds(double seconds);

    void setAnimationCurve(const QEasingCurve &curve) { m_curve = curve; }
    const QEasingCurve &animationCurve() const { return m_curve; }
    // Held strongly; may be null.
    std::shared_ptr<AnimationCurveDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<AnimationCurveDelegate> delegate) { m_delegate = std::move(delegate); }

    float currentProgress() const { return m_progress; }
    // Moves to the progress (clamped to [0, 1]) and takes one step.
    virtual void setCurrentProgress(float progress);
    // The curve's value at a progress, without moving the animation.
    float valueForProgress(float progress);
    float currentAnimationValue() const { return m_value; }

    // Starts unless the delegate declines; the end tells animationDidEnd,
    // stopAnimation tells animationDidStop.
    void startAnimation();
    virtual void stopAnimation();

protected:
    void updateCurrentValue(const QVariant &value) override;
    // Called after every change of progress with the new curve value.
    virtual void progressChanged(float value);

private:
    void finishedRunning();

    QEasingCurve m_curve;
    std::shared_ptr<AnimationCurveDelegate> m_delegate;
    float m_progress = 0;
    float m_value = 0;
    bool m_stopping = false;
};
