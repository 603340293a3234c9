#pragma once
// A damped spring that follows a target value smoothly over time
// (semi-implicit Euler steps). Its first step jumps to the target.
//
// Threads: the one thread that uses it (no lock).
#include "QLXSharedExport.h"

#include <cstdint>

class QLXSHARED_EXPORT Spring
{
public:
    static constexpr double kDefaultSpring = 50.0;
    static constexpr double kDefaultViscocity = 17.0;

    Spring();
    virtual ~Spring();
    Spring(const Spring &) = default;
    Spring &operator=(const Spring &) = default;

    // The next timed step has no elapsed time.
    void resetTimer();

    // The current position (NaN until one is set or a step made).
    double value() const { return m_value; }
    // Sets the position; hasValue() is true unless the value is NaN.
    void setValue(double value);
    bool hasValue() const { return m_hasValue; }

    // One step towards `target` over the host time since the previous timed
    // step (none on the first); answers the new position.
    double calculateWithNewValue(double target);
    // One step towards `target` over `deltaSeconds`; answers the new position.
    double calculateWithNewValue(double target, double deltaSeconds);

    double viscocity() const { return m_viscocity; }
    void setViscocity(double viscocity) { m_viscocity = viscocity; }
    double velocity() const { return m_velocity; }
    void setVelocity(double velocity) { m_velocity = velocity; }
    double spring() const { return m_spring; }
    void setSpring(double spring) { m_spring = spring; }

protected:
    // The host time timed steps measure with; tests drive their own clock.
    virtual std::uint64_t currentHostTime() const;

private:
    double m_value;
    double m_velocity = 0;
    double m_spring = kDefaultSpring;
    double m_viscocity = kDefaultViscocity;
    bool m_hasValue = false;
    std::int64_t m_lastTimeCalculation = 0; // host ticks; 0: no timed step yet
};
