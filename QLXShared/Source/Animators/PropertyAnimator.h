#pragma once
// Animates one number: at every step it calls a method of a target with
// start + (end - start) x the curve's current value (a float in a QVariant),
// then posts kPropertyAnimatorAnimationFired with the target as object; at
// the end it calls an optional completion method. Targets are QObjects and
// methods are invokable members named like "setOpacityValue" taking one
// QVariant (completion: no argument). A target without the method gets
// nothing; each step then writes a warning to the standard log instead.
//
// A started animator keeps itself (and its targets) alive until it ends or
// stopAnimation(), which sends nothing more, no completion either.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Animators/CurvedAnimation.h"

#include <QtCore/QByteArray>

#include <memory>
#include <mutex>

// Posted after every step; object: the target.
QLXSHARED_EXPORT extern const QString kPropertyAnimatorAnimationFired; // "kPropertyAnimatorAnimationFired"

class QLXSHARED_EXPORT PropertyAnimator : public CurvedAnimation, public std::enable_shared_from_this<PropertyAnimator>
{
    Q_OBJECT

public:
    // start 0, end 1.
    PropertyAnimator();
    ~PropertyAnimator() override;

    // A new animator with that target and method.
    static std::shared_ptr<PropertyAnimator> animateTarget(std::shared_ptr<QObject> target, const QByteArray &selector);

    // Replaces the target (the same target stays held once) and the method.
    void setSelector(const QByteArray &selector, std::shared_ptr<QObject> target);
    void setCompletionSelector(const QByteArray &selector, std::shared_ptr<QObject> target);
    std::shared_ptr<QObject> target() const;
    std::shared_ptr<QObject> completionTarget() const;

    void setStartValue(float start, float end);
    float startValue() const { return m_start; }
    float endValue() const { return m_end; }

    // Stores both values, sends the start value at once (progress 0), then
    // runs non-blocking on the main event loop for the given seconds.
    void startAnimationFrom(float start, float end, float seconds);
    // Stops and forgets both targets and methods.
    void stopAnimation() override;

    // Whether the object has the invokable method with a QVariant argument
    // (withArgument) or without one.
    static bool respondsTo(const QObject *object, const QByteArray &selector, bool withArgument);

protected:
    void progressChanged(float value) override;

private:
    void animationDidEnd();

    mutable std::mutex m_mutex;
    std::shared_ptr<QObject> m_target;
    QByteArray m_selector;
    std::shared_ptr<QObject> m_completionTarget;
    QByteArray m_completionSelector;
    float m_start = 0.0f;
    float m_end = 1.0f;
    std::shared_ptr<PropertyAnimator> m_selfWhileRunning;
};
