// Screen lookups across two screens of different heights: the test X server's
// 1920 x 1080 output split into two monitors for the duration of the suite
// (run serially, the screens being shared with every other test).
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace {

const QString kLeft = QStringLiteral("vktest-left");
const QString kRight = QStringLiteral("vktest-right");

bool xrandr(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Left: 960 x 1080 at the top-left; right: 960 x 600 beside it, aligned at the
// top as the window system places it. In desktop points (origin at the
// bottom-left of the left, primary screen) the right one spans y 480 to 1080.
class TwoScreens : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!vktest::hasDisplay() || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            return;
        s_ready = xrandr({QStringLiteral("--setmonitor"), kLeft, QStringLiteral("960/254x1080/286+0+0"),
                          QStringLiteral("screen")})
                  && xrandr({QStringLiteral("--setmonitor"), kRight, QStringLiteral("960/254x600/158+960+0"),
                             QStringLiteral("none")})
                  && vktest::waitUntil([] { return screenNamed(kLeft) && screenNamed(kRight); }, 10000);
    }

    static void TearDownTestSuite()
    {
        xrandr({QStringLiteral("--delmonitor"), kRight});
        xrandr({QStringLiteral("--delmonitor"), kLeft});
        vktest::waitUntil([] { return QGuiApplication::screens().size() == 1; }, 10000);
    }

    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(s_ready) << "the test X server could not be split into two monitors";
        left = screenNamed(kLeft);
        right = screenNamed(kRight);
        ASSERT_TRUE(left && right);
        ASSERT_EQ(QGuiApplication::primaryScreen(), left);
        ASSERT_EQ(QGuiApplication::screens().indexOf(left), 0);
    }

    QScreen *left = nullptr;
    QScreen *right = nullptr;
    static inline bool s_ready = false;
};

TEST_F(TwoScreens, FramesAreInDesktopPoints)
{
    EXPECT_EQ(ScreenFrameUnion::frameOfScreen(left), QRectF(0, 0, 960, 1080));
    EXPECT_EQ(ScreenFrameUnion::frameOfScreen(right), QRectF(960, 480, 960, 600));
    EXPECT_EQ(ScreenFrameUnion::allScreensFrame(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(QLXFlipFromCocoaToQuartzCoords(QPointF(1000, 1000)), QPointF(1000, 80));
}

TEST_F(TwoScreens, PointsAndRectanglesFindTheirScreen)
{
    EXPECT_EQ(ScreenFrameUnion::screenUnderPoint(QPointF(959.9, 500)), left);
    EXPECT_EQ(ScreenFrameUnion::screenUnderPoint(QPointF(960, 500)), right); // minimum edge of the right one
    EXPECT_EQ(ScreenFrameUnion::screenUnderPoint(QPointF(1000, 479)), nullptr); // below the right screen
    EXPECT_EQ(ScreenFrameUnion::screenContainingRect(QRectF(1000, 900, 100, 100)), right);

    // Equal areas on both: the later screen wins.
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(860, 500, 200, 100)), right);
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(859, 500, 200, 100)), left);
    EXPECT_EQ(ScreenFrameUnion::localRectRelativeBestIntersectingScreen(QRectF(1000, 500, 10, 10)),
              QRectF(40, 20, 10, 10));
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(1000, 100, 50, 50)), nullptr);
}

TEST_F(TwoScreens, EachScreenHasItsOwnIdentifierAndBounds)
{
    const std::uint32_t leftID = ScreenFrameUnion::directDisplayID(left);
    const std::uint32_t rightID = ScreenFrameUnion::directDisplayID(right);
    EXPECT_NE(leftID, rightID);
    EXPECT_EQ(ScreenFrameUnion::screenForCGDirectDisplayID(rightID), right);
    EXPECT_EQ(ScreenFrameUnion::constrainRectToScreenWithDisplayID(QRectF(900, 100, 200, 200), rightID),
              QRectF(960, 480, 200, 200));
    EXPECT_EQ(ScreenFrameUnion::constrainRelativeRect(right, QRectF(900, 500, 200, 200)), QRectF(760, 400, 200, 200));
}

} // namespace
