// Presets on two screens: the test X server's 1920 x 1080 output split into a
// 960 x 1080 left and a 960 x 600 right monitor (xrandr --setmonitor) for the
// duration of the suite; the right one is unplugged and plugged back by one
// case. Runs alone with every other test that changes the monitors.
#include "PresetTestSupport.h"

#include "Recording/ScheduledKelvaneRecording.h"
#include "tests/support/VkTest.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kPresetLeft = QStringLiteral("vkpreset-left");
const QString kPresetRight = QStringLiteral("vkpreset-right");

bool presetScreensAre(const QStringList &names)
{
    QStringList now;
    for (const plat::ScreenPtr &screen : plat::ScreenList::shared().current()->screens())
        now << screen->name;
    return now == names;
}

bool addRightMonitor()
{
    return vktest::xrandr({QStringLiteral("--setmonitor"), kPresetRight, QStringLiteral("960/254x600/158+960+0"),
                           QStringLiteral("none")})
           && vktest::waitUntil(
               [] {
                   return presetScreensAre({kPresetLeft, kPresetRight});
               },
               10000);
}

class PresetTwoScreens : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!vktest::hasDisplay() || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            return;
        s_ready = vktest::xrandr({QStringLiteral("--setmonitor"), kPresetLeft, QStringLiteral("960/254x1080/286+0+0"),
                                  QStringLiteral("screen")})
                  && addRightMonitor();
    }

    static void TearDownTestSuite()
    {
        vktest::xrandr({QStringLiteral("--delmonitor"), kPresetRight});
        vktest::xrandr({QStringLiteral("--delmonitor"), kPresetLeft});
        vktest::waitUntil([] { return plat::ScreenList::shared().current()->screens().size() == 1; }, 10000);
    }

    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(s_ready) << "the test X server could not be split into two monitors";
        if (!presetScreensAre({kPresetLeft, kPresetRight})) {
            ASSERT_TRUE(addRightMonitor());
        }
        const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
        left = screens->screenNamed(kPresetLeft);
        right = screens->screenNamed(kPresetRight);
        ASSERT_TRUE(left && right);
        ASSERT_EQ(right->frame, QRectF(960, 480, 960, 600));
    }

    plat::ScreenPtr left;
    plat::ScreenPtr right;
    static inline bool s_ready = false;
};

TEST_F(PresetTwoScreens, AreasAreCheckedAgainstTheChosenScreen)
{
    Capabilities &c = Capabilities::sharedCapabilities();
    EXPECT_EQ(c.screens().size(), 2u);
    EXPECT_TRUE(c.canSelectScreen());

    const PresetPtr p = Preset::initWithName(QStringLiteral("Right"));
    p->setSelectedScreen(right);
    ASSERT_TRUE(p->selectedScreen());
    EXPECT_EQ(p->selectedScreen()->name, kPresetRight);
    EXPECT_TRUE(p->isSelectedScreenAvailable());

    // Areas are relative to the right screen's own origin and clipped to its
    // 960 x 600, not to the desktop.
    struct Case
    {
        QRectF area;
        bool fullscreen;
        QRectF selected;
    };
    const Case cases[] = {
        {QRectF(100, 100, 1200, 800), false, QRectF(100, 100, 860, 500)},
        {QRectF(200, 50, 400, 300), false, QRectF(200, 50, 400, 300)},
        {QRectF(300, 200, 1000, 900), true, QRectF(0, 0, 960, 600)},
        {QRectF(970, 10, 100, 100), false, QRectF(0, 0, 960, 600)}, // wholly off: the whole screen
    };
    for (const Case &k : cases) {
        p->setSelectedAreaIsFullscreen(k.fullscreen);
        p->setSelectedArea(k.area);
        p->presetBeingSelected();
        EXPECT_EQ(p->selectedArea(), k.selected) << k.area.x();
        EXPECT_EQ(p->selectedScreen(), right);
    }

    // The same area on the taller left screen stays as it is.
    p->setSelectedScreen(left);
    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(100, 100, 800, 900));
    p->presetBeingSelected();
    EXPECT_EQ(p->selectedArea(), QRectF(100, 100, 800, 900));

    // The schedule of a recording takes the chosen screen and area.
    p->setSelectedScreen(right);
    p->setSelectedArea(QRectF(10, 20, 300, 200));
    const std::shared_ptr<ScheduledKelvaneRecording> schedule = p->schedule();
    EXPECT_EQ(schedule->screen(), right);
    EXPECT_EQ(schedule->selectedRectOnScreen(), QRectF(10, 20, 300, 200));
    EXPECT_EQ(schedule->selectedRectOnScreenInGlobalCoords(), QRectF(970, 500, 300, 200));
}

TEST_F(PresetTwoScreens, AnArchivedScreenIsFoundAgainAndAGoneOneFallsBackToTheMainScreen)
{
    const PresetPtr p = Preset::initWithName(QStringLiteral("Unplugged"));
    p->setSelectedScreen(right);
    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(50, 60, 400, 300));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(p, &error);
    ASSERT_FALSE(data.isEmpty());
    const auto read = [&] {
        return plat::objectFromVariant<Preset>(
            plat::KeyedUnarchiver::unarchivedObjectOfClasses(Preset::archiveClasses(), data, &error));
    };
    const PresetPtr again = read();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->selectedScreen());
    EXPECT_EQ(again->selectedScreen()->name, kPresetRight);
    EXPECT_EQ(again->selectedArea(), QRectF(50, 60, 400, 300));

    // Unplugged: the preset keeps the screen's description. The one screen
    // left is of the same (unknown) model, so it is the best match, though
    // not the same screen; the area is checked against it.
    ASSERT_TRUE(vktest::xrandr({QStringLiteral("--delmonitor"), kPresetRight}));
    ASSERT_TRUE(vktest::waitUntil([] { return presetScreensAre({kPresetLeft}); }, 10000));
    EXPECT_FALSE(Capabilities::sharedCapabilities().canSelectScreen());
    EXPECT_FALSE(p->isSelectedScreenAvailable());
    ASSERT_TRUE(p->selectedScreen());
    EXPECT_EQ(p->selectedScreen()->name, kPresetLeft);
    EXPECT_EQ(p->schedule()->screen(), p->selectedScreen());

    // A screen of another model that is gone: no screen matches, and the
    // preset, when selected, records the whole main screen.
    const PresetPtr gone = read();
    ASSERT_TRUE(gone);
    QVariantMap info = gone->selectedScreenID();
    info.insert(QStringLiteral("screenNumber"), QStringLiteral("gone-screen"));
    info.insert(QStringLiteral("modelNumber"), 4242);
    info.insert(QStringLiteral("vendorNumber"), 17);
    gone->setSelectedScreenID(info);
    EXPECT_FALSE(gone->selectedScreen());
    const std::shared_ptr<ScheduledKelvaneRecording> schedule = gone->schedule();
    ASSERT_TRUE(schedule->screen()); // the main screen, not none
    EXPECT_EQ(schedule->screen()->name, kPresetLeft);
    gone->presetBeingSelected();
    ASSERT_TRUE(gone->selectedScreen());
    EXPECT_EQ(gone->selectedScreen()->name, kPresetLeft);
    EXPECT_EQ(gone->selectedArea(), QRectF(0, 0, 960, 1080));
    EXPECT_TRUE(gone->selectedAreaIsFullscreen());

    // Plugged back in, the first preset finds its own screen again.
    ASSERT_TRUE(addRightMonitor());
    EXPECT_TRUE(p->isSelectedScreenAvailable());
    ASSERT_TRUE(p->selectedScreen());
    EXPECT_EQ(p->selectedScreen()->name, kPresetRight);
    EXPECT_EQ(p->selectedArea(), QRectF(50, 60, 400, 300));
}

} // namespace
