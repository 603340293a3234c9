#include "QLXSharedModern/PID/PIDController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

std::shared_ptr<PIDController> enginePID() { return PIDController::create(0.01f, 0.4, 0.005, 0.0); }

} // namespace

TEST(PIDControllerPlainForm, ConstantErrorIntegratesByTickPeriodBeyondTheDeadBand)
{
    auto pid = enginePID();
    for (int tick = 1; tick <= 3; ++tick) {
        pid->runPID(0.0, 100.0, 0.01);
        EXPECT_NEAR(pid->integral(), -1.0 * tick, 1e-6);
        EXPECT_DOUBLE_EQ(pid->output(), -40.0 + 0.005 * pid->integral());
        EXPECT_DOUBLE_EQ(pid->previousError(), -100.0);
    }
}

TEST(PIDControllerPlainForm, SmallErrorAndZeroIntervalLeaveStateAlone)
{
    struct Case
    {
        double error;
        double elapsed;
        bool integrates;
        bool runs;
    };
    const Case cases[] = {{1.0, 0.01, false, true},
                          {-1.0, 0.01, false, true},
                          {1.5, 0.01, true, true},
                          {50.0, 0.0, false, false},
                          {50.0, -1.0, false, false}};
    for (const Case &c : cases) {
        auto pid = enginePID();
        pid->runPID(c.error, 0.0, c.elapsed);
        EXPECT_EQ(pid->integral() != 0.0, c.integrates) << c.error << " " << c.elapsed;
        EXPECT_EQ(pid->output() != 0.0, c.runs) << c.error << " " << c.elapsed;
        EXPECT_EQ(pid->previousError() != 0.0, c.runs) << c.error << " " << c.elapsed;
    }
}

TEST(PIDControllerPlainForm, DerivativeUsesElapsedInterval)
{
    auto pid = PIDController::create(0.01f, 0.0, 0.0, 2.0);
    pid->runPID(10.0, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(pid->output(), 2.0 * 10.0 / 0.5);
    pid->runPID(10.0, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(pid->output(), 0.0);
}

TEST(PIDControllerLimits, IntegralHeldWithinLimitsOutputOnlyWhenSet)
{
    auto pid = enginePID();
    pid->setOutputLimitMinimum(-2.5);
    for (int i = 0; i < 10; ++i)
        pid->runPID(0.0, 100.0, 0.01);
    EXPECT_DOUBLE_EQ(pid->integral(), -2.5);
    EXPECT_DOUBLE_EQ(pid->output(), -40.0 + 0.005 * -2.5);

    // A maximum applies to the output at once; the plain form may exceed
    // it again at its next step because it only limits the integral.
    auto other = PIDController::create(0.01f, 1.0, 0.0, 0.0);
    other->runPID(10.0, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(other->output(), 10.0);
    other->setOutputLimitMaximum(5.0);
    EXPECT_DOUBLE_EQ(other->output(), 5.0);
    EXPECT_DOUBLE_EQ(other->outputLimitMaximum(), 5.0);
    other->runPID(10.0, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(other->output(), 10.0);
}

TEST(PIDControllerLimits, NaNValuesBecomeTheLimitAndUnsetLimitsPassThrough)
{
    auto pid = PIDController::create();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(pid->outputLimitMaximum()));
    EXPECT_TRUE(std::isnan(pid->limitToOutputValues(nan)));
    EXPECT_DOUBLE_EQ(pid->limitToOutputValues(1e12), 1e12);
    pid->setOutputLimitMaximum(3.0);
    EXPECT_DOUBLE_EQ(pid->limitToOutputValues(nan), 3.0);
    pid->setOutputLimitMinimum(-3.0);
    EXPECT_DOUBLE_EQ(pid->limitToOutputValues(-7.0), -3.0);
    EXPECT_DOUBLE_EQ(pid->limitToOutputValues(2.0), 2.0);
}

TEST(PIDControllerAdvancedForm, LimitsIntegralTermAndOutput)
{
    auto pid = PIDController::create(0.01f, 1.0, 0.5, 1.0);
    pid->setOutputLimitMaximum(8.0);
    pid->runAdvancedPID(10.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(pid->iTerm(), 5.0);
    EXPECT_DOUBLE_EQ(pid->output(), 8.0);
    pid->runAdvancedPID(10.0, 4.0, 1.0);
    // iTerm 5 + 3 = 8; output 6 + 8 - 4 = 10, limited to 8.
    EXPECT_DOUBLE_EQ(pid->iTerm(), 8.0);
    EXPECT_DOUBLE_EQ(pid->output(), 8.0);
    pid->runAdvancedPID(10.0, 4.0, 0.0);
    EXPECT_DOUBLE_EQ(pid->iTerm(), 8.0);
}

TEST(PIDControllerConstruction, IntervalClampedTimerKeepsUsableRequest)
{
    struct Case
    {
        float requested;
        float stored;
        float timer;
    };
    const Case cases[] = {{0.005f, 0.01f, 0.005f},
                          {0.05f, 0.05f, 0.05f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.01f, 0.01f},
                          {0.0f, 0.01f, 0.01f}};
    for (const Case &c : cases) {
        auto pid = PIDController::create(c.requested);
        EXPECT_FLOAT_EQ(pid->interval(), c.stored);
        EXPECT_FLOAT_EQ(pid->timerInterval(), c.timer);
        EXPECT_DOUBLE_EQ(pid->Kp(), 0.9);
        EXPECT_DOUBLE_EQ(pid->epsilon(), 1.0);
    }
}

TEST(PIDControllerTimer, TicksFromHandedInValuesAndStopsAndEndsWithController)
{
    auto pid = enginePID();
    pid->setSetPointAndProcessValue(1000.0, 900.0);
    EXPECT_DOUBLE_EQ(pid->output(), 0.0);
    pid->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid->integral() < 5.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(pid->integral(), 5.0) << "the timer did not tick";
    EXPECT_GT(pid->output(), 40.0);

    pid->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double held = pid->integral();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(pid->integral(), held);

    // Dropping a running controller ends its timer without a late tick
    // touching freed state (run under a sanitizer to see the difference).
    pid->start();
    std::weak_ptr<PIDController> weak = pid;
    pid.reset();
    // A tick under way holds the controller until it returns; then it goes.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!weak.expired() && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(weak.expired());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
