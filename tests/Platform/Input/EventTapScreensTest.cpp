// Where the event tap places events when the desktop has more than one screen:
// each event's root-window pixel becomes desktop points by the screen it lies
// on (its own backing scale), first with made-up screens of different scales,
// then with the test X server's output split into two monitors for the
// duration of the suite (the monitors are shared with every other test).
#include "XTestInjector.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Input/EventTap.h"
#include "Platform/Input/EventTapDeliveryPrivate.h"

#include "tests/support/VkTest.h"

#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

using plat::DisplayConfiguration;
using plat::InputEvent;
using plat::InputEventPtr;
using plat::InputEventType;

namespace {

// DP-1 1920 x 1080 at the origin (scale 1, primary), HDMI-1 2560 x 1440 pixels
// to its right at scale 2 (1280 x 720 points), both aligned at the top.
plat::DisplayConfigurationPtr twoScalesConfiguration()
{
    plat::RandRFacts facts;
    facts.outputs = {{1, "DP-1", true, 10, {}}, {2, "HDMI-1", true, 20, {}}};
    facts.crtcs = {{10, QRect(0, 0, 1920, 1080), {1}}, {20, QRect(1920, 0, 2560, 1440), {2}}};
    facts.monitors = {{"DP-1", true, true, QRect(0, 0, 1920, 1080), {1}},
                      {"HDMI-1", false, true, QRect(1920, 0, 2560, 1440), {2}}};
    facts.primaryOutput = 1;
    return DisplayConfiguration::fromFacts(
        facts, [](const QString &name) { return name == QStringLiteral("HDMI-1") ? 2.0 : 1.0; });
}

struct InputScreenPointCase
{
    QPoint root;
    QPointF desktop;
};

TEST(InputTapScreenPlacement, EachEventTakesTheScaleOfItsOwnScreen)
{
    const plat::DisplayConfigurationPtr screens = twoScalesConfiguration();
    ASSERT_EQ(screens->screens().size(), 2u);
    int sourceCalls = 0;
    std::vector<InputEventPtr> delivered;
    auto delivery = std::make_shared<plat::EventTapDeliveryPrivate>(
        [&](const InputEventPtr &event) { delivered.push_back(event); }, 10000,
        [&] {
            ++sourceCalls;
            return screens;
        });
    delivery->setEnabled(true);

    // The primary's bottom-left is the origin; the scaled screen starts at
    // x 1920 and its 1440 pixels are 720 points from y 1080 down to 360.
    const InputScreenPointCase cases[] = {
        {{0, 0}, {0, 1080}},
        {{100, 1079}, {100, 1}},
        {{1920, 0}, {1920, 1080}},
        {{2120, 200}, {2020, 980}},
        {{4479, 1439}, {1920 + 2559 / 2.0, 1080 - 1439 / 2.0}},
    };
    for (const InputScreenPointCase &c : cases) {
        auto event = std::make_shared<InputEvent>();
        event->type = InputEventType::MouseMoved;
        event->rootPixel = c.root;
        delivery->post(event);
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return delivered.size() == std::size(cases); }, 5000));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(delivered[i]->rootPixel, cases[i].root);
        EXPECT_EQ(delivered[i]->location, cases[i].desktop) << cases[i].root.x() << "," << cases[i].root.y();
    }
    EXPECT_GE(sourceCalls, 1);
    delivery->close();
}

bool screenListHas(std::size_t count) { return plat::ScreenList::shared().refresh()->screens().size() == count; }

const QString kInputLeftMonitor = QStringLiteral("vkinput-left");
const QString kInputRightMonitor = QStringLiteral("vkinput-right");

// Left: 960 x 1080 at the top-left (primary); right: 960 x 600 beside it,
// aligned at the top, so it spans desktop y 480 to 1080.
class InputTapTwoMonitors : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!vktest::hasDisplay() || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            return;
        s_ready = vktest::xrandr({QStringLiteral("--setmonitor"), kInputLeftMonitor,
                                  QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")})
                  && vktest::xrandr({QStringLiteral("--setmonitor"), kInputRightMonitor,
                                     QStringLiteral("960/254x600/158+960+0"), QStringLiteral("none")})
                  && vktest::waitUntil([] { return screenListHas(2); }, 10000);
    }

    static void TearDownTestSuite()
    {
        vktest::xrandr({QStringLiteral("--delmonitor"), kInputRightMonitor});
        vktest::xrandr({QStringLiteral("--delmonitor"), kInputLeftMonitor});
        vktest::waitUntil([] { return screenListHas(1); }, 10000);
    }

    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(s_ready) << "the test X server could not be split into two monitors";
        ASSERT_TRUE(m_injector.isValid()) << "the test X server has no test extension";
    }

    vktest::XTestInjector m_injector;
    static inline bool s_ready = false;
};

TEST_F(InputTapTwoMonitors, MovesOnEitherMonitorArriveInDesktopPoints)
{
    std::vector<InputEventPtr> events;
    plat::ErrorPtr error;
    auto tap = plat::EventTap::create(
        plat::kInputEventMaskAll, [&](const InputEventPtr &event) { events.push_back(event); }, &error);
    ASSERT_TRUE(tap) << (error ? error->description().toStdString() : std::string());
    tap->setEnabled(true);

    const InputScreenPointCase cases[] = {
        {{100, 100}, {100, 980}},
        {{1200, 100}, {1200, 980}},
        {{1919, 599}, {1919, 481}},
    };
    const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
    for (const InputScreenPointCase &c : cases) {
        SCOPED_TRACE(c.root.x());
        m_injector.moveTo(c.root.x(), c.root.y());
        ASSERT_TRUE(vktest::waitUntil([&] { return !events.empty() && events.back()->rootPixel == c.root; }, 5000));
        EXPECT_EQ(events.back()->location, c.desktop);
        EXPECT_EQ(events.back()->location, screens->desktopPointFromRootPixel(c.root));
    }
}

} // namespace
