#pragma once
// A proportional-integral-derivative controller that recomputes its output
// on its own timer ("com.quillobrantex.pid", on the default-priority global
// queue). The user hands in a set point and a process value whenever it
// has them and reads the latest output; the controller ticks independently.
//
//   auto pid = PIDController::create(0.01f, 0.4, 0.005, 0.0);
//   pid->start();
//   pid->setSetPointAndProcessValue(target, measured);
//   double correction = pid->output();
//
// There is no reset: replace a controller with a new one to start from zero.
//
// Threads: the controller's recursive mutex guards both run forms, the set
// point / process value hand-over and the limits; output, set point and
// process value are also atomic so that the tick and the user may read them
// without it. Lock order: a user's locks (engine, queue) before this one;
// nothing is called out of it.
#include "QLXSharedModernExport.h"

#include <atomic>
#include <memory>
#include <mutex>

class QLXDispatchTimer;

class QLXSHAREDMODERN_EXPORT PIDController : public std::enable_shared_from_this<PIDController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr float kMinimumIntervalSeconds = 0.01f;

    // A controller with a stopped timer. The stored interval is at least
    // kMinimumIntervalSeconds (also for NaN); the timer ticks at the
    // interval given when it is usable, else at the stored one.
    static std::shared_ptr<PIDController> create(float intervalSeconds, double Kp, double Ki, double Kd);
    // Kp 0.9, Ki 0, Kd 0.
    static std::shared_ptr<PIDController> create(float intervalSeconds);
    // Interval 0.01 s, Kp 0.9, Ki 0, Kd 0.
    static std::shared_ptr<PIDController> create();

    PIDController(ConstructionKey, float intervalSeconds, double Kp, double Ki, double Kd);
    ~PIDController();
    PIDController(const PIDController &) = delete;
    PIDController &operator=(const PIDController &) = delete;

    void start();
    // Stops ticking; output, integral and previous error are kept.
    void stop();

    void setSetPointAndProcessValue(double setPoint, double processValue);
    double output() const { return m_output.load(std::memory_order_relaxed); }

    // One step of the plain form: the integral (advanced by the tick period
    // times the error while the error is larger than epsilon) is limited,
    // the output is not. An elapsed interval of 0 or less does nothing.
    void runPID(double setPoint, double processValue, double elapsedSeconds);
    // One step of the advanced form: integral term and output both limited.
    void runAdvancedPID(double setPoint, double processValue, double elapsedSeconds);

    // Applies the maximum, then the minimum, each only when it is not NaN; a
    // NaN value becomes the limit.
    double limitToOutputValues(double value) const;
    double outputLimitMaximum() const;
    double outputLimitMinimum() const;
    // Stores the limit and applies the limits to the integral term and the
    // output at once.
    void setOutputLimitMaximum(double limit);
    void setOutputLimitMinimum(double limit);

    float interval() const { return m_interval; }
    double Kp() const { return m_Kp; }
    double Ki() const { return m_Ki; }
    double Kd() const { return m_Kd; }
    double epsilon() const;
    void setEpsilon(double epsilon);
    double integral() const;
    double previousError() const;
    double iTerm() const;
    double setPoint() const { return m_setPoint.load(std::memory_order_relaxed); }
    double processValue() const { return m_processValue.load(std::memory_order_relaxed); }
    // The interval the timer was armed with.
    float timerInterval() const { return m_timerInterval; }

private:
    void setUpTimer(float requestedInterval);
    void tick();
    void applyLimitsLocked();

    mutable std::recursive_mutex m_mutex;
    double m_outputLimitMaximum;
    double m_outputLimitMinimum;
    const float m_interval;
    float m_timerInterval = 0;
    const double m_Kp;
    const double m_Ki;
    const double m_Kd;
    std::atomic<double> m_output {0};
    double m_previousError = 0;
    double m_integral = 0;
    double m_epsilon = 1.0;
    std::atomic<double> m_setPoint {0};
    std::atomic<double> m_processValue {0};
    double m_iTerm = 0;
    double m_lastProcessValue = 0;
    std::shared_ptr<QLXDispatchTimer> m_timer;
};
