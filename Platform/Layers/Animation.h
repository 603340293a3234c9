#pragma once
// Base of the explicit animations added to layers (Layer::addAnimation).
//
// Timing: an animation runs `duration` seconds from its `beginTime`, a time
// on Layer::currentMediaTime()'s clock; a begin time of 0 means "when
// added". Without a duration of its own it runs 0.25 s, or, when it runs as
// the action of a change, the transaction's duration. A duration of 0 means
// at once: the animation is over as soon as it begins (an action of that
// length is not added at all). Inside a group, beginTime is relative to the
// group's start. Elapsed time is warped by the timing function (linear when
// unset). Outside its active time an animation has no effect unless its
// fill mode holds its first value (backwards) or last value (forwards).
// removedOnCompletion (default true) removes the animation from its layer at
// its end, which tells the delegate animationDidStop(…, true).
//
// Layers copy an animation when it is added, so changing the original
// afterwards changes nothing on screen; the delegate is shared by the copies.
//
// Main thread only, like the layers.
#include "PlatformLayersExport.h"
#include "Platform/Layers/TimingFunction.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace plat {

class AnimationDelegate;
class Layer;

class PLAT_LAYERS_EXPORT Animation
{
public:
    enum class FillMode { Removed, Forwards, Backwards, Both };

    static constexpr double kDefaultDurationSeconds = 0.25;

    virtual ~Animation();

    // A copy of the same kind with the same settings and delegate.
    virtual std::shared_ptr<Animation> copy() const = 0;

    // The duration set (0 when none was set; see isDurationSet).
    double duration() const { return m_durationSeconds.value_or(0); }
    // Negative and not-a-number durations count as 0.
    void setDuration(double seconds) { m_durationSeconds = seconds > 0 ? seconds : 0; }
    bool isDurationSet() const { return m_durationSeconds.has_value(); }
    // The duration in effect: the one set, else 0.25 s.
    double effectiveDuration() const { return m_durationSeconds.value_or(kDefaultDurationSeconds); }

    double beginTime() const { return m_beginTime; }
    void setBeginTime(double seconds) { m_beginTime = seconds; }

    const std::optional<TimingFunction> &timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::optional<TimingFunction> function) { m_timingFunction = function; }

    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }

    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    const std::shared_ptr<AnimationDelegate> &delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }

    // Applies the animation's values at `elapsedSeconds` since its begin
    // (negative before it) to a layer holding presentation values.
    virtual void applyTo(Layer &target, double elapsedSeconds) const = 0;

    // The key paths the animation changes (for dirty tracking).
    virtual QStringList animatedKeyPaths() const = 0;

    // The eased fraction of the active time at elapsedSeconds, or nothing
    // when the animation has no effect then (see fill modes).
    std::optional<double> progressAt(double elapsedSeconds) const;

    virtual QString description() const;

protected:
    Animation() = default;
    Animation(const Animation &) = default;
    Animation &operator=(const Animation &) = default;

private:
    std::optional<double> m_durationSeconds;
    double m_beginTime = 0;
    std::optional<TimingFunction> m_timingFunction;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
    std::shared_ptr<AnimationDelegate> m_delegate;
};

using AnimationPtr = std::shared_ptr<Animation>;

} // namespace plat
