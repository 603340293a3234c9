#include "Platform/Power/DisplayPower.h"
#include "Platform/Power/DisplayPowerMonitor.h"
#include "Platform/Power/PowerError.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>

namespace {

using plat::DisplayPowerState;
using Change = std::pair<DisplayPowerState, DisplayPowerState>;

// Points DISPLAY elsewhere while it lives.
class DisplayOverride
{
public:
    explicit DisplayOverride(const char *display)
        : m_saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display);
    }
    ~DisplayOverride() { qputenv("DISPLAY", m_saved); }

private:
    QByteArray m_saved;
};

// Reading the test X server: either its DPMS state, or (Xvfb has no DPMS
// extension) the error that says so.
TEST(DisplayPower, ReadsTheServersStateOrSaysItHasNone)
{
    VK_REQUIRE_DISPLAY();
    plat::ErrorPtr error;
    const auto displayPower = plat::DisplayPower::open(&error);
    if (displayPower) {
        EXPECT_TRUE(displayPower->currentState(&error).has_value()) << qPrintable(error->description());
        return;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kPowerErrorDomain);
    EXPECT_EQ(error->code(), plat::kPowerDisplayUnavailableError);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("DPMS")));

    plat::ErrorPtr monitorError;
    EXPECT_EQ(plat::DisplayPowerMonitor::create([](DisplayPowerState, DisplayPowerState) {}, &monitorError), nullptr);
    ASSERT_NE(monitorError, nullptr);
    EXPECT_EQ(monitorError->code(), plat::kPowerDisplayUnavailableError);
}

TEST(DisplayPower, WithoutAnXServerThereIsNothingToRead)
{
    DisplayOverride noServer(":4999");
    plat::ErrorPtr error;
    EXPECT_EQ(plat::DisplayPower::open(&error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), plat::kPowerDisplayUnavailableError);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("No X server")));
}

// A reader that reports a script of states; nullopt stands for a failed reading.
plat::DisplayPowerMonitor::Reader scriptedReader(std::deque<std::optional<DisplayPowerState>> script)
{
    auto remaining = std::make_shared<std::deque<std::optional<DisplayPowerState>>>(std::move(script));
    return [remaining](plat::ErrorPtr *) -> std::optional<DisplayPowerState> {
        if (remaining->empty())
            return std::nullopt;
        const auto next = remaining->front();
        remaining->pop_front();
        return next;
    };
}

TEST(DisplayPowerMonitor, ReportsEachChangeInOrderAndIgnoresFailedReadings)
{
    std::vector<Change> changes;
    plat::DisplayPowerMonitor monitor(
        scriptedReader({std::nullopt, DisplayPowerState::On, DisplayPowerState::On, std::nullopt,
                        DisplayPowerState::Off, DisplayPowerState::Off, DisplayPowerState::Standby,
                        DisplayPowerState::On}),
        [&](DisplayPowerState previous, DisplayPowerState current) { changes.emplace_back(previous, current); },
        3600000);
    EXPECT_FALSE(monitor.lastState().has_value()) << "the first reading failed";
    for (int i = 0; i < 7; ++i)
        monitor.poll();
    EXPECT_EQ(changes, (std::vector<Change> {{DisplayPowerState::On, DisplayPowerState::Off},
                                             {DisplayPowerState::Off, DisplayPowerState::Standby},
                                             {DisplayPowerState::Standby, DisplayPowerState::On}}));
    EXPECT_EQ(monitor.lastState(), DisplayPowerState::On);
}

TEST(DisplayPowerMonitor, PollsFromTheEventLoopOfItsThread)
{
    std::atomic<DisplayPowerState> state {DisplayPowerState::On};
    std::vector<Change> changes;
    plat::DisplayPowerMonitor monitor(
        [&](plat::ErrorPtr *) { return std::optional<DisplayPowerState>(state.load()); },
        [&](DisplayPowerState previous, DisplayPowerState current) { changes.emplace_back(previous, current); }, 10);
    EXPECT_TRUE(changes.empty()) << "the starting state is no change";
    state = DisplayPowerState::Suspend;
    EXPECT_TRUE(vktest::waitUntil([&] { return !changes.empty(); }, 5000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], Change(DisplayPowerState::On, DisplayPowerState::Suspend));
}

TEST(DisplayPowerState, Names)
{
    EXPECT_EQ(plat::displayPowerStateName(DisplayPowerState::On), QStringLiteral("on"));
    EXPECT_EQ(plat::displayPowerStateName(DisplayPowerState::Standby), QStringLiteral("standby"));
    EXPECT_EQ(plat::displayPowerStateName(DisplayPowerState::Suspend), QStringLiteral("suspend"));
    EXPECT_EQ(plat::displayPowerStateName(DisplayPowerState::Off), QStringLiteral("off"));
}

} // namespace
