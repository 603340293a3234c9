#include "QLXSharedModern/PID/PIDController.h"

#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <cmath>
#include <limits>

namespace {
constexpr const char *kPIDTimerName = "com.quillobrantex.pid";
}

std::shared_ptr<PIDController> PIDController::create(float intervalSeconds, double Kp, double Ki, double Kd)
{
    auto controller = std::make_shared<PIDController>(ConstructionKey {}, intervalSeconds, Kp, Ki, Kd);
    controller->setUpTimer(intervalSeconds);
    return controller;
}

std::shared_ptr<PIDController> PIDController::create(float intervalSeconds)
{
    return create(intervalSeconds, 0.9, 0.0, 0.0);
}

std::shared_ptr<PIDController> PIDController::create() { return create(kMinimumIntervalSeconds); }

PIDController::PIDController(ConstructionKey, float intervalSeconds, double Kp, double Ki, double Kd)
    : m_outputLimitMaximum(std::numeric_limits<double>::quiet_NaN())
    , m_outputLimitMinimum(std::numeric_limits<double>::quiet_NaN())
    , m_interval(std::isnan(intervalSeconds) || intervalSeconds < kMinimumIntervalSeconds ? kMinimumIntervalSeconds
                                                                                          : intervalSeconds)
    , m_Kp(Kp)
    , m_Ki(Ki)
    , m_Kd(Kd)
{}

PIDController::~PIDController()
{
    if (m_timer)
        m_timer->cleanUp();
}

void PIDController::setUpTimer(float requestedInterval)
{
    std::weak_ptr<PIDController> weakSelf = weak_from_this();
    m_timer = QLXDispatchTimer::dispatchTimerWithName(kPIDTimerName,
                                                      [weakSelf](const std::shared_ptr<QLXDispatchTimer> &) {
                                                          if (auto controller = weakSelf.lock())
                                                              controller->tick();
                                                      });
    // The timer runs at the period asked for; one the timer cannot use
    // (zero, negative, NaN) falls back to the stored, clamped interval.
    m_timerInterval = QLXTimer::isUsableInterval(requestedInterval) ? requestedInterval : m_interval;
    m_timer->setInterval(m_timerInterval);
}

void PIDController::tick() { runPID(setPoint(), processValue(), double(m_interval)); }

void PIDController::start() { m_timer->start(); }

void PIDController::stop() { m_timer->stop(); }

void PIDController::setSetPointAndProcessValue(double setPoint, double processValue)
{
    std::lock_guard lock(m_mutex);
    m_setPoint.store(setPoint, std::memory_order_relaxed);
    m_processValue.store(processValue, std::memory_order_relaxed);
}

void PIDController::runPID(double setPoint, double processValue, double elapsedSeconds)
{
    if (!(elapsedSeconds > 0))
        return;
    std::lock_guard lock(m_mutex);
    const double error = setPoint - processValue;
    if (std::fabs(error) > m_epsilon) {
        m_integral += double(m_interval) * error;
        m_integral = limitToOutputValues(m_integral);
    }
    const double derivative = (error - m_previousError) / elapsedSeconds;
    m_output.store(m_Kp * error + m_Ki * m_integral + m_Kd * derivative, std::memory_order_relaxed);
    m_previousError = error;
}

void PIDController::runAdvancedPID(double setPoint, double processValue, double elapsedSeconds)
{
    if (!(elapsedSeconds > 0))
        return;
    std::lock_guard lock(m_mutex);
    const double error = setPoint - processValue;
    m_iTerm = limitToOutputValues(m_iTerm + m_Ki * error);
    m_output.store(limitToOutputValues(m_Kp * error + m_iTerm - m_Kd * (processValue - m_lastProcessValue)),
                   std::memory_order_relaxed);
    m_lastProcessValue = processValue;
}

double PIDController::limitToOutputValues(double value) const
{
    std::lock_guard lock(m_mutex);
    if (!std::isnan(m_outputLimitMaximum) && (std::isnan(value) || value > m_outputLimitMaximum))
        value = m_outputLimitMaximum;
    if (!std::isnan(m_outputLimitMinimum) && (std::isnan(value) || value < m_outputLimitMinimum))
        value = m_outputLimitMinimum;
    return value;
}

double PIDController::outputLimitMaximum() const
{
    std::lock_guard lock(m_mutex);
    return m_outputLimitMaximum;
}

double PIDController::outputLimitMinimum() const
{
    std::lock_guard lock(m_mutex);
    return m_outputLimitMinimum;
}

void PIDController::applyLimitsLocked()
{
    m_iTerm = limitToOutputValues(m_iTerm);
    m_output.store(limitToOutputValues(m_output.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void PIDController::setOutputLimitMaximum(double limit)
{
    std::lock_guard lock(m_mutex);
    m_outputLimitMaximum = limit;
    applyLimitsLocked();
}

void PIDController::setOutputLimitMinimum(double limit)
{
    std::lock_guard lock(m_mutex);
    m_outputLimitMinimum = limit;
    applyLimitsLocked();
}

double PIDController::epsilon() const
{
    std::lock_guard lock(m_mutex);
    return m_epsilon;
}

void PIDController::setEpsilon(double epsilon)
{
    std::lock_guard lock(m_mutex);
    m_epsilon = epsilon;
}

double PIDController::integral() const
{
    std::lock_guard lock(m_mutex);
    return m_integral;
}

double PIDController::previousError() const
{
    std::lock_guard lock(m_mutex);
    return m_previousError;
}

double PIDController::iTerm() const
{
    std::lock_guard lock(m_mutex);
    return m_iTerm;
}
