// Screen info dictionaries of the live screens (two RandR monitors on the
// test X server), the matching of stored infos against screens, and window
// point conversions and backing-scale registrations.
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"
#include "QLXSharedModern/AppKit/WindowGeometry.h"
#include "QLXSharedModern/AppKit/WindowQLXModernAdditions.h"

#include "tests/support/VkTest.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

bool hasScreens(const QStringList &names)
{
    QStringList current;
    for (const plat::ScreenPtr &screen : plat::ScreenList::shared().current()->screens())
        current.append(screen->name);
    return current == names;
}

plat::ScreenPtr madeUpScreen(plat::DisplayID identifier, QRectF frame)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->displayID = identifier;
    screen->frame = frame;
    return screen;
}

ScreenUniqueID::ScreenFacts facts(plat::ScreenPtr screen, QString name, std::uint32_t model, std::uint32_t serial,
                                  std::uint32_t vendor)
{
    return ScreenUniqueID::ScreenFacts {std::move(screen), std::move(name), model, serial, vendor};
}

QVariantMap storedInfo(const QString &identifier, const QString &name, QRectF frame, std::uint32_t model,
                       std::uint32_t serial, std::uint32_t vendor)
{
    return {{kScreenInfoScreenNumber, identifier},
            {kScreenInfoName, name},
            {kScreenInfoFrame, ScreenUniqueID::stringFromRect(frame)},
            {kScreenInfoModelNumber, model},
            {kScreenInfoSerialNumber, serial},
            {kScreenInfoVendorNumber, vendor}};
}

} // namespace

TEST(ScreenInfo, MatchingPrefersIdentityThenHardwareThenNameThenOverlap)
{
    const plat::ScreenPtr left = madeUpScreen(11, QRectF(0, 0, 1920, 1080));
    const plat::ScreenPtr right = madeUpScreen(22, QRectF(1920, 0, 1920, 1080));
    const std::vector<ScreenUniqueID::ScreenFacts> twins {facts(left, QStringLiteral("Twin"), 7, 0, 99),
                                                          facts(right, QStringLiteral("Twin"), 7, 0, 99)};
    // By identifier, whatever the numbers say.
    EXPECT_EQ(ScreenUniqueID::screenFromInfo(storedInfo(QStringLiteral("22"), QStringLiteral("x"), {}, 1, 2, 3), twins),
              right);
    // Stale identifier, same names: the larger overlap with the stored frame; none overlapping: nothing.
    EXPECT_EQ(
        ScreenUniqueID::screenFromInfo(
            storedInfo(QStringLiteral("5"), QStringLiteral("Twin"), QRectF(1800, 0, 1920, 1080), 7, 0, 99), twins),
        right);
    EXPECT_EQ(ScreenUniqueID::screenFromInfo(
                  storedInfo(QStringLiteral("5"), QStringLiteral("Twin"), QRectF(5000, 0, 100, 100), 7, 0, 99), twins),
              nullptr);
    // Stale identifier, one name matches.
    const std::vector<ScreenUniqueID::ScreenFacts> named {facts(left, QStringLiteral("Office"), 7, 0, 99),
                                                          facts(right, QStringLiteral("Home"), 7, 0, 99)};
    EXPECT_EQ(
        ScreenUniqueID::screenFromInfo(storedInfo(QStringLiteral("5"), QStringLiteral("Home"), {}, 7, 0, 99), named),
        right);
    // One display of the stored model and vendor with another serial: the single candidate.
    const std::vector<ScreenUniqueID::ScreenFacts> single {facts(left, QStringLiteral("A"), 7, 1234, 99),
                                                           facts(right, QStringLiteral("B"), 8, 0, 99)};
    EXPECT_EQ(
        ScreenUniqueID::screenFromInfo(storedInfo(QStringLiteral("5"), QStringLiteral("Z"), {}, 7, 555, 99), single),
        left);
    // A matching non-zero serial wins at once.
    const std::vector<ScreenUniqueID::ScreenFacts> serials {facts(left, QStringLiteral("A"), 7, 1, 99),
                                                            facts(right, QStringLiteral("A"), 7, 2, 99)};
    EXPECT_EQ(
        ScreenUniqueID::screenFromInfo(storedInfo(QStringLiteral("5"), QStringLiteral("A"), {}, 7, 2, 99), serials),
        right);
}

TEST(ScreenInfo, RectanglesAndVendorCodesRoundTrip)
{
    const QRectF frame(1440, -20.5, 1920, 1080);
    EXPECT_EQ(ScreenUniqueID::rectFromString(ScreenUniqueID::stringFromRect(frame)), frame);
    EXPECT_FALSE(ScreenUniqueID::rectFromString(QStringLiteral("not a rectangle")));
    EXPECT_EQ(ScreenUniqueID::vendorNumberOfCode(QStringLiteral("DEL")), 0x10ACu);
    EXPECT_FALSE(ScreenUniqueID::vendorNumberOfCode(QStringLiteral("Dell Inc.")));
}

TEST(ScreenInfo, LiveScreensOnTwoMonitors)
{
    VK_REQUIRE_DISPLAY();
    VK_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty(), "xrandr");
    ASSERT_TRUE(vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkmodern-left"),
                                QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")}));
    ASSERT_TRUE(vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkmodern-right"),
                                QStringLiteral("960/254x600/158+960+0"), QStringLiteral("none")}));
    const bool arrived = vktest::waitUntil(
        [] {
            return hasScreens({QStringLiteral("vkmodern-left"), QStringLiteral("vkmodern-right")});
        },
        10000);
    const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
    const plat::ScreenPtr right = screens->screenNamed(QStringLiteral("vkmodern-right"));
    QVariantMap info;
    QVariantMap staleInfo;
    plat::ScreenPtr found;
    plat::ScreenPtr foundStale;
    bool staleAvailable = true;
    if (right) {
        info = ScreenUniqueID::screenInfo(*right);
        found = ScreenUniqueID::screenFromInfo(info);
        staleInfo = info;
        staleInfo.insert(kScreenInfoScreenNumber, QStringLiteral("1"));
        staleAvailable = ScreenUniqueID::isScreenAvailable(staleInfo);
        foundStale = ScreenUniqueID::screenFromInfo(staleInfo);
    }
    vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkmodern-right")});
    vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkmodern-left")});
    vktest::waitUntil([] { return hasScreens({QStringLiteral("screen")}); }, 10000);

    ASSERT_TRUE(arrived);
    ASSERT_TRUE(right);
    EXPECT_EQ(info.size(), 6);
    EXPECT_EQ(info.value(kScreenInfoScreenNumber).toString(), QString::number(right->displayID));
    EXPECT_EQ(info.value(kScreenInfoFrame).toString(), ScreenUniqueID::stringFromRect(QRectF(960, 480, 960, 600)));
    EXPECT_FALSE(info.value(kScreenInfoName).toString().isEmpty());
    EXPECT_EQ(ScreenUniqueID::zeroedScreenFrame(*right), QRectF(0, 0, 960, 600));
    EXPECT_EQ(found, right);
    // A stale identifier is not available, even where the hardware numbers
    // still find a screen (both test monitors report the same numbers, so the
    // stored name and frame decide).
    EXPECT_FALSE(staleAvailable);
    ASSERT_TRUE(foundStale);
    EXPECT_EQ(foundStale->name, QStringLiteral("vkmodern-right"));
}

TEST(WindowGeometry, PointsRoundTripThroughTheWindow)
{
    VK_REQUIRE_DISPLAY();
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window.isVisible(); }));
    const QPointF inside(10, 20);
    const QPointF onScreen = WindowGeometry::convertPointFromUsToScreen(&window, inside);
    const QPointF back = WindowGeometry::convertPointFromScreenToUs(&window, onScreen);
    EXPECT_NEAR(back.x(), inside.x(), 0.5);
    EXPECT_NEAR(back.y(), inside.y(), 0.5);
    // Window coordinates grow upwards like desktop ones.
    const QPointF higher = WindowGeometry::convertPointFromUsToScreen(&window, QPointF(10, 120));
    EXPECT_NEAR(higher.y() - onScreen.y(), 100, 0.5);
}

TEST(WindowBacking, RegistrationsUpdateLayersUntilStopped)
{
    QWidget window;
    window.show();
    auto layer = std::make_shared<plat::Layer>();
    layer->setContentsScale(3.0);
    const auto token = WindowQLXModernAdditions::adjustLayerContentsScaleWhenWindowBackingChanges(&window, {layer});
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->isListening());
    token->backingPropertiesChanged();
    EXPECT_DOUBLE_EQ(layer->contentsScale(), window.devicePixelRatioF());
    EXPECT_TRUE(layer->needsDisplay());
    WindowQLXModernAdditions::stopListeningForBackingScaleChanges(token);
    WindowQLXModernAdditions::stopListeningForBackingScaleChanges(nullptr);
    EXPECT_FALSE(token->isListening());
    layer->setContentsScale(3.0);
    token->backingPropertiesChanged();
    EXPECT_DOUBLE_EQ(layer->contentsScale(), 3.0);
    const auto empty = WindowQLXModernAdditions::adjustLayerContentsScaleWhenWindowBackingChanges(&window, {});
    ASSERT_TRUE(empty);
    empty->backingPropertiesChanged();
    EXPECT_FALSE(WindowQLXModernAdditions::adjustLayerContentsScaleWhenWindowBackingChanges(nullptr, {}));
}
