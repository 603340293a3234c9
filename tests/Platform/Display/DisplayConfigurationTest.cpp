// Screens and displays made from RandR facts: identifiers, frames in desktop
// points, scales, work areas, mirror sets, masks and point conversions; and
// monitor names from EDID blocks.
#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/EdidInfo.h"

#include <gtest/gtest.h>

using plat::DisplayConfiguration;
using plat::DisplayIdentity;
using plat::RandRFacts;

namespace {

QByteArray edidNamed(const QByteArray &name, int descriptor = 1)
{
    QByteArray edid = QByteArray::fromHex("00ffffffffffff00044334127856341201");
    edid.append(QByteArray(128 - edid.size(), '\0'));
    const int offset = 54 + 18 * descriptor;
    edid[offset + 3] = char(0xfc);
    const QByteArray text = (name + '\n').leftJustified(13, ' ', true);
    edid.replace(offset + 5, 13, text);
    return edid;
}

plat::RandROutputFacts output(std::uint32_t id, const char *name, std::uint32_t crtc, QByteArray edid = {})
{
    return {id, name, true, crtc, std::move(edid)};
}

plat::RandRMonitorFacts monitor(const char *name, QRect bounds, std::vector<std::uint32_t> outputs,
                                bool automatic = true, bool primary = false)
{
    return {name, primary, automatic, bounds, std::move(outputs)};
}

// Two outputs side by side: DP-1 1920x1080 at the origin, HDMI-1 1280x1024 to its right.
RandRFacts sideBySide()
{
    RandRFacts facts;
    facts.outputs = {output(11, "DP-1", 1, edidNamed("Studio 27")), output(12, "HDMI-1", 2)};
    facts.crtcs = {{1, QRect(0, 0, 1920, 1080), {11}}, {2, QRect(1920, 0, 1280, 1024), {12}}};
    facts.monitors = {monitor("DP-1", QRect(0, 0, 1920, 1080), {11}),
                      monitor("HDMI-1", QRect(1920, 0, 1280, 1024), {12})};
    return facts;
}

} // namespace

TEST(EdidInfo, VendorModelAndSerialNumbers)
{
    // "ABC" packed five bits a letter, product 0x1234, serial 0x12345678.
    const QByteArray edid = edidNamed("Studio 27");
    EXPECT_EQ(plat::EdidInfo::vendorNumber(edid), 0x0443u);
    EXPECT_EQ(plat::EdidInfo::modelNumber(edid), 0x1234u);
    EXPECT_EQ(plat::EdidInfo::serialNumber(edid), 0x12345678u);
    for (const QByteArray &bad : {edid.left(100), QByteArray(), QByteArray(128, '\xff')}) {
        EXPECT_EQ(plat::EdidInfo::vendorNumber(bad), 0u);
        EXPECT_EQ(plat::EdidInfo::modelNumber(bad), 0u);
        EXPECT_EQ(plat::EdidInfo::serialNumber(bad), 0u);
    }
}

TEST(DisplayConfiguration, ScreensCarryTheirMonitorsNumbers)
{
    const auto configuration = DisplayConfiguration::fromFacts(sideBySide());
    ASSERT_EQ(configuration->screens().size(), 2u);
    const plat::ScreenPtr studio = configuration->screens()[0];
    EXPECT_EQ(studio->vendorNumber, 0x0443u);
    EXPECT_EQ(studio->modelNumber, 0x1234u);
    EXPECT_EQ(studio->serialNumber, 0x12345678u);
    const plat::ScreenPtr plain = configuration->screens()[1];
    EXPECT_EQ(plain->vendorNumber, 0u);
    EXPECT_EQ(plain->serialNumber, 0u);
}

TEST(EdidInfo, MonitorNames)
{
    EXPECT_EQ(plat::EdidInfo::monitorName(edidNamed("Studio 27")), QStringLiteral("Studio 27"));
    EXPECT_EQ(plat::EdidInfo::monitorName(edidNamed("ABCDEFGHIJKLM")), QStringLiteral("ABCDEFGHIJKLM")); // no line feed
    EXPECT_EQ(plat::EdidInfo::monitorName(edidNamed("Last", 3)), QStringLiteral("Last"));
    QByteArray noHeader = edidNamed("Studio 27");
    noHeader[1] = 0;
    EXPECT_EQ(plat::EdidInfo::monitorName(noHeader), QString());
    EXPECT_EQ(plat::EdidInfo::monitorName(edidNamed("Studio 27").left(100)), QString());
    QByteArray noName = edidNamed("Studio 27");
    noName[72 + 3] = char(0xff); // a serial-number descriptor instead
    EXPECT_EQ(plat::EdidInfo::monitorName(noName), QString());
}

TEST(DisplayConfiguration, ScreensHaveStableIdentifiersNamesAndBottomLeftFrames)
{
    const RandRFacts facts = sideBySide();
    const auto configuration = DisplayConfiguration::fromFacts(facts);
    ASSERT_EQ(configuration->screens().size(), 2u);
    const plat::Screen &dp = *configuration->screens()[0];
    const plat::Screen &hdmi = *configuration->screens()[1];
    EXPECT_EQ(dp.displayID, DisplayIdentity::identifierForOutput("DP-1", facts.outputs[0].edid));
    EXPECT_EQ(hdmi.displayID, DisplayIdentity::identifierForOutput("HDMI-1", {}));
    EXPECT_EQ(dp.displayName, QStringLiteral("Studio 27"));
    EXPECT_EQ(hdmi.displayName, QStringLiteral("HDMI-1"));
    EXPECT_TRUE(dp.primary);
    EXPECT_FALSE(hdmi.primary);
    EXPECT_EQ(dp.frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(hdmi.frame, QRectF(1920, 56, 1280, 1024)); // top-aligned: its bottom is 56 points up
    EXPECT_EQ(dp.visibleFrame, dp.frame);
    EXPECT_EQ(configuration->mainDisplayID(), dp.displayID);
    EXPECT_EQ(configuration->screenWithID(hdmi.displayID).get(), &hdmi);
    EXPECT_EQ(configuration->screenNamed(QStringLiteral("HDMI-1")).get(), &hdmi);
}

TEST(DisplayConfiguration, ThePrimaryMonitorComesFirstAndIsTheOrigin)
{
    RandRFacts facts = sideBySide();
    facts.monitors[1].primary = true;
    const auto configuration = DisplayConfiguration::fromFacts(facts);
    ASSERT_EQ(configuration->screens().size(), 2u);
    EXPECT_EQ(configuration->screens()[0]->name, QStringLiteral("HDMI-1"));
    EXPECT_EQ(configuration->screens()[0]->frame, QRectF(0, 0, 1280, 1024));
    EXPECT_EQ(configuration->screens()[1]->frame, QRectF(-1920, -56, 1920, 1080));
}

TEST(DisplayConfiguration, MonitorsDefinedByHandAreIdentifiedByName)
{
    RandRFacts facts;
    facts.outputs = {output(11, "screen", 1)};
    facts.crtcs = {{1, QRect(0, 0, 1920, 1080), {11}}};
    facts.monitors = {monitor("left", QRect(0, 0, 960, 1080), {11}, false),
                      monitor("right", QRect(960, 0, 960, 600), {}, false)};
    const auto configuration = DisplayConfiguration::fromFacts(facts);
    ASSERT_EQ(configuration->screens().size(), 2u);
    EXPECT_EQ(configuration->screens()[0]->displayID, DisplayIdentity::identifierForOutput("left", {}));
    EXPECT_EQ(configuration->screens()[1]->displayID, DisplayIdentity::identifierForOutput("right", {}));
    EXPECT_EQ(configuration->screens()[1]->displayName, QStringLiteral("right"));
    EXPECT_EQ(configuration->screens()[1]->frame, QRectF(960, 480, 960, 600));
    // Both are active displays; the output inside "left" is not a display of its own.
    EXPECT_EQ(configuration->activeDisplayIDs().size(), 2u);
    EXPECT_EQ(configuration->onlineDisplayIDs().size(), 2u);
}

TEST(DisplayConfiguration, OutputsSharingACrtcFormAMirrorSet)
{
    RandRFacts facts;
    facts.outputs = {
        output(11, "eDP-1", 1), output(12, "HDMI-1", 1), output(13, "DP-2", 0), {14, "DP-3", false, 0, {}}};
    facts.crtcs = {{1, QRect(0, 0, 1920, 1080), {11, 12}}};
    facts.monitors = {monitor("eDP-1", QRect(0, 0, 1920, 1080), {11, 12})};
    const auto configuration = DisplayConfiguration::fromFacts(facts);

    const plat::DisplayID master = DisplayIdentity::identifierForOutput("eDP-1", {});
    const plat::DisplayID mirror = DisplayIdentity::identifierForOutput("HDMI-1", {});
    const plat::DisplayID off = DisplayIdentity::identifierForOutput("DP-2", {});
    EXPECT_EQ(configuration->activeDisplayIDs(), std::vector<plat::DisplayID> {master});
    EXPECT_EQ(configuration->onlineDisplayIDs(), (std::vector<plat::DisplayID> {master, mirror, off}));
    EXPECT_TRUE(configuration->isInMirrorSet(master));
    EXPECT_TRUE(configuration->isInMirrorSet(mirror));
    EXPECT_FALSE(configuration->isInMirrorSet(off));
    EXPECT_EQ(configuration->mirrorMaster(mirror), master);
    EXPECT_EQ(configuration->mirrorMaster(master), 0u);
    EXPECT_TRUE(configuration->isOnline(off));
    EXPECT_FALSE(configuration->isActive(off));
    EXPECT_FALSE(configuration->isOnline(DisplayIdentity::identifierForOutput("DP-3", {}))); // disconnected
    EXPECT_EQ(configuration->displayWithID(mirror)->pixelBounds, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(configuration->openGLDisplayMask(master), 1u);
    EXPECT_EQ(configuration->openGLDisplayMask(mirror), 2u);
    EXPECT_EQ(configuration->openGLDisplayMask(off), 4u);
    EXPECT_EQ(configuration->openGLDisplayMask(12345), 0u);
}

TEST(DisplayConfiguration, BackingScaleKeepsTheOriginAndDividesTheSize)
{
    const RandRFacts facts = sideBySide();
    const auto configuration = DisplayConfiguration::fromFacts(
        facts, [](const QString &name) { return name == QStringLiteral("HDMI-1") ? 2.0 : 1.0; });
    const plat::Screen &hdmi = *configuration->screens()[1];
    EXPECT_EQ(hdmi.backingScaleFactor, 2.0);
    EXPECT_EQ(hdmi.frame, QRectF(1920, 568, 640, 512));
    EXPECT_EQ(hdmi.convertRectToBacking(QRectF(10, 20, 30, 40)), QRectF(20, 40, 60, 80));
    EXPECT_EQ(hdmi.convertRectFromBacking(QRectF(20, 40, 60, 80)), QRectF(10, 20, 30, 40));
    // Unusable scales count as 1.
    const auto odd = DisplayConfiguration::fromFacts(facts, [](const QString &) { return 0.0; });
    EXPECT_EQ(odd->screens()[1]->backingScaleFactor, 1.0);
}

TEST(DisplayConfiguration, WorkAreaGivesTheVisibleFrame)
{
    RandRFacts facts = sideBySide();
    facts.workArea = QRect(0, 32, 3200, 1048); // a 32-pixel panel along the top
    const auto configuration = DisplayConfiguration::fromFacts(facts);
    EXPECT_EQ(configuration->screens()[0]->visibleFrame, QRectF(0, 0, 1920, 1048));
    EXPECT_EQ(configuration->screens()[1]->visibleFrame, QRectF(1920, 56, 1280, 992));
}

struct PointCase
{
    QPointF root;
    QPointF desktop;
};

TEST(DisplayConfiguration, PointsConvertBetweenRootPixelsAndDesktopPoints)
{
    const auto configuration = DisplayConfiguration::fromFacts(
        sideBySide(), [](const QString &name) { return name == QStringLiteral("HDMI-1") ? 2.0 : 1.0; });
    const PointCase cases[] = {
        {{0, 0}, {0, 1080}},        {{0, 1080}, {0, 0}},
        {{960, 100}, {960, 980}},   {{1920, 0}, {1920, 1080}}, // the scaled screen's origin is unscaled
        {{2120, 200}, {2020, 980}}, // 200 pixels in = 100 points in
    };
    for (const PointCase &c : cases) {
        EXPECT_EQ(configuration->desktopPointFromRootPixel(c.root), c.desktop) << c.root.x() << "," << c.root.y();
        EXPECT_EQ(configuration->rootPixelFromDesktopPoint(c.desktop), c.root) << c.root.x() << "," << c.root.y();
    }
    EXPECT_EQ(configuration->logicalPointFromDesktop(QPointF(2020, 980)), QPointF(2020, 100));
    EXPECT_EQ(configuration->desktopPointFromLogical(QPointF(2020, 100)), QPointF(2020, 980));
}

TEST(DisplayConfiguration, PointsFindTheirScreenByTheLowerAndLeftEdges)
{
    const auto configuration = DisplayConfiguration::fromFacts(sideBySide());
    const plat::DisplayID dp = configuration->screens()[0]->displayID;
    const plat::DisplayID hdmi = configuration->screens()[1]->displayID;
    const auto idAt = [&](QPointF p) {
        const plat::ScreenPtr screen = configuration->screenContainingPoint(p);
        return screen ? screen->displayID : 0u;
    };
    EXPECT_EQ(idAt({0, 0}), dp);
    EXPECT_EQ(idAt({1919.5, 1079.5}), dp);
    EXPECT_EQ(idAt({1920, 56}), hdmi);
    EXPECT_EQ(idAt({1920, 55.9}), 0u);
    EXPECT_EQ(idAt({3200, 100}), 0u);
    EXPECT_EQ(idAt({100, 1080}), 0u);
}

TEST(DisplayConfiguration, NoMonitorsMeansNoScreens)
{
    const auto configuration = DisplayConfiguration::fromFacts(RandRFacts {});
    EXPECT_TRUE(configuration->screens().empty());
    EXPECT_EQ(configuration->primaryScreen(), nullptr);
    EXPECT_EQ(configuration->mainDisplayID(), 0u);
    EXPECT_EQ(configuration->displayWithID(0), nullptr);
    RandRFacts emptyMonitor;
    emptyMonitor.monitors = {monitor("zero", QRect(0, 0, 0, 0), {})};
    EXPECT_TRUE(DisplayConfiguration::fromFacts(emptyMonitor)->screens().empty());
}
