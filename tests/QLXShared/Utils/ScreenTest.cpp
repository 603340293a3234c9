// Screen lookups, pointer-based rectangles, widget conversions, alerts of the
// folder check, waking displays and the dark appearance, on the test X server
// (one 1920 x 1080 screen) and the test session bus.
#include "tests/support/FakeBusService.h"

#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Display/DisplayIdentity.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtDBus/QDBusVariant>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <atomic>
#include <thread>

namespace {

QScreen *primary() { return QGuiApplication::primaryScreen(); }

class Screens : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_EQ(QGuiApplication::screens().size(), 1) << "the test X server has one screen";
        ASSERT_EQ(primary()->geometry(), QRect(0, 0, 1920, 1080));
    }
};

TEST_F(Screens, FramesAndTheirUnion)
{
    EXPECT_EQ(ScreenFrameUnion::frameOfScreen(primary()), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(ScreenFrameUnion::allScreensFrame(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(ScreenFrameUnion::frameOfScreen(nullptr), QRectF());
}

struct PointCase
{
    QPointF point;
    bool onScreen;
};

TEST_F(Screens, ScreenUnderPointIncludesMinimumEdgesOnly)
{
    const PointCase cases[] = {
        {{0, 0}, true},      {{1919.99, 1079.99}, true}, {{960, 540}, true},  {{1920, 10}, false},
        {{10, 1080}, false}, {{-0.01, 5}, false},        {{5, -0.01}, false},
    };
    for (const PointCase &c : cases)
        EXPECT_EQ(ScreenFrameUnion::screenUnderPoint(c.point), c.onScreen ? primary() : nullptr)
            << c.point.x() << "," << c.point.y();
    EXPECT_EQ(ScreenFrameUnion::screenContainingRect(QRectF(1800, 1000, 200, 100)), primary()); // centre 1900,1050
    EXPECT_EQ(ScreenFrameUnion::screenContainingRect(QRectF(1900, 1000, 200, 100)), nullptr); // centre 2000,1050
}

TEST_F(Screens, BestIntersectingScreen)
{
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(1900, 1000, 100, 100)), primary());
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(-100, -100, 50, 50)), nullptr);
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(1920, 0, 10, 10)), nullptr); // touching only
    const QRectF r(100, 200, 30, 40);
    EXPECT_EQ(ScreenFrameUnion::localRectRelativeBestIntersectingScreen(r), r); // the primary is at the origin
}

TEST_F(Screens, DisplayIdentifiers)
{
    const std::uint32_t id = ScreenFrameUnion::directDisplayID(primary());
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ScreenFrameUnion::directDisplayID(primary()), id); // stable
    EXPECT_EQ(ScreenFrameUnion::screenForCGDirectDisplayID(id), primary());
    EXPECT_EQ(ScreenFrameUnion::screenForCGDirectDisplayID(id + 1), nullptr);
    // The test server's output reports no EDID, so the identifier is the display layer's.
    EXPECT_EQ(id, plat::DisplayIdentity::mainDisplayID());
    EXPECT_EQ(ScreenFrameUnion::constrainRectToScreenWithDisplayID(QRectF(1900, 1000, 100, 100), id),
              QRectF(1820, 980, 100, 100));
    EXPECT_EQ(ScreenFrameUnion::constrainRectToScreenWithDisplayID(QRectF(1900, 1000, 100, 100), id + 1),
              QRectF(1900, 1000, 100, 100));
}

TEST_F(Screens, ConstrainToTheScreen)
{
    EXPECT_EQ(ScreenFrameUnion::constrainRect(primary(), QRectF(-50, 10, 100, 100)), QRectF(0, 10, 100, 100));
    EXPECT_EQ(ScreenFrameUnion::constrainRect(primary(), QRectF(10, 10, 4000, 100)), QRectF(0, 10, 1920, 100));
    EXPECT_EQ(ScreenFrameUnion::constrainRelativeRect(primary(), QRectF(1900, 1070, 40, 20)),
              QRectF(1880, 1060, 40, 20));
}

TEST_F(Screens, FlipUsesThePrimaryHeight)
{
    EXPECT_EQ(QLXFlipFromCocoaToQuartzCoords(QPointF(12, 30)), QPointF(12, 1050));
    EXPECT_EQ(QLXFlipFromCocoaToQuartzCoords(QPointF(0, 1080)), QPointF(0, 0));
}

// Moves the pointer to a Qt (top-left) position and waits until Qt reports it.
bool movePointer(QPoint qtPosition)
{
    QCursor::setPos(qtPosition);
    return vktest::waitUntil([&] { return QCursor::pos() == qtPosition; }, 5000);
}

TEST_F(Screens, MouseBasedLookups)
{
    ASSERT_TRUE(movePointer(QPoint(960, 100))); // desktop (960, 980): y grows upwards
    EXPECT_EQ(ScreenFrameUnion::screenUnderMouse(), primary());
    EXPECT_EQ(ScreenFrameUnion::screenUnderMouseWithDefault(nullptr), primary());
    EXPECT_EQ(Utils::getScaledRect(QRectF(77, 88, 400, 301), 2.0f), QRectF(860, 905, 200, 150));
    EXPECT_EQ(Utils::getScaledRect(QRectF(0, 0, 99, 51), 1.0f), QRectF(910, 954, 99, 51));
}

struct CentreCase
{
    QRectF rect;
    QPointF point;
    QRectF expected;
};

TEST_F(Screens, CentreAroundScreenPointStaysOnTheScreens)
{
    const CentreCase cases[] = {
        {{0, 0, 200, 100}, {960, 540}, {860, 490, 200, 100}},
        {{0, 0, 200, 100}, {10, 500}, {0, 450, 200, 100}}, // near the left edge: x = 0
        {{0, 0, 200, 100}, {1900, 1070}, {1720, 980, 200, 100}}, // clamped to the limits
        {{0, 0, 201, 101}, {960.9, 540.9}, {860, 490, 201, 101}}, // whole parts
        {{5, 5, 2000, 100}, {960, 540}, {-80, 490, 2000, 100}}, // wider than the screens: the limit wins
    };
    for (const CentreCase &c : cases)
        EXPECT_EQ(Utils::centreAroundScreenPoint(c.rect, c.point), c.expected)
            << NSStringFromCGRect(c.expected).toStdString();
}

TEST_F(Screens, WidgetConversionsAndScale)
{
    QWidget window;
    window.resize(300, 200);
    QWidget child(&window);
    child.setGeometry(7, 9, 100, 100);
    EXPECT_EQ(Utils::integralizeAndFloorForView(QRectF(0.5, 0.7, 10.9, 10.2), &child), QRectF(0, 0, 10, 10));
    // In the window: 7.5, 9.7 to 18.4, 19.9 grows to 7, 9 to 19, 20.
    EXPECT_EQ(Utils::integralizeForView(QRectF(0.5, 0.7, 10.9, 10.2), &child), QRectF(0, 0, 12, 11));
    EXPECT_EQ(Utils::integralizeForView(QRectF(0.5, 0.7, 0, 10.2), &child), QRectF());

    const double screenScale = primary()->devicePixelRatio();
    EXPECT_EQ(Utils::scaleFactor(nullptr), screenScale);
    EXPECT_EQ(Utils::scaleFactor(primary()), screenScale);
    EXPECT_EQ(Utils::scaleFactor(&window), window.devicePixelRatioF());
    QObject plain;
    EXPECT_EQ(Utils::scaleFactor(&plain), 1.0);
}

// --- Alerts of the folder check ----------------------------------------------

struct SeenAlert
{
    QString title;
    QString text;
    QStringList buttons;
};

// Answers the next modal alert with the button titled `press`, recording it.
void answerNextAlert(SeenAlert *seen, const QString &press)
{
    QTimer::singleShot(50, [seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextAlert(seen, press);
            return;
        }
        seen->title = box->text();
        seen->text = box->informativeText();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen->buttons.append(button->text());
            if (button->text() == press)
                target = button;
        }
        if (target)
            target->click();
        else
            box->reject();
    });
}

TEST_F(Screens, PermissionsAlertNamesTheApplication)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    SeenAlert seen;
    answerNextAlert(&seen, QStringLiteral("Cancel"));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(notAFolder, true, true));
    EXPECT_EQ(seen.title, QStringLiteral("Potential Permissions Problem"));
    EXPECT_EQ(seen.text, QStringLiteral("Vortiq Kelvane can't write to the folder %1. This will cause recording to "
                                        "fail.\n\nYou may wish to open DiskUtility and repair permissions.")
                             .arg(notAFolder));
    seen.buttons.sort();
    EXPECT_EQ(seen.buttons, (QStringList {QStringLiteral("Cancel"), QStringLiteral("Open Disk Utility")}));
}

TEST_F(Screens, UncreatableFolderAlertGivesTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString below = dir.filePath(QStringLiteral("plain-file/Movies"));

    SeenAlert created;
    answerNextAlert(&created, QStringLiteral("OK"));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(below, true, true));
    EXPECT_EQ(created.title, QStringLiteral("Unable to write to path"));
    EXPECT_TRUE(created.text.startsWith(
        QStringLiteral("Vortiq Kelvane was unable to write to the path %1 (error: ").arg(below)))
        << created.text.toStdString();
    EXPECT_FALSE(created.text.contains(QStringLiteral("<none given>")));
    EXPECT_TRUE(created.text.endsWith(QStringLiteral(").\n\nPlease check that this path exists and can be written "
                                                     "to by this user.")));
    EXPECT_EQ(created.buttons, QStringList {QStringLiteral("OK")});

    SeenAlert notAsked;
    answerNextAlert(&notAsked, QStringLiteral("OK"));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(below, false, true));
    EXPECT_TRUE(notAsked.text.contains(QStringLiteral("(error: <none given>)"))) << notAsked.text.toStdString();
}

// --- Waking displays and the dark appearance ------------------------------------

TEST_F(Screens, WakeDoesNothingWhileADisplayIsOn)
{
    FoundationLogCapture log;
    std::atomic<bool> done {false};
    std::thread caller([&] {
        Utils::wakeUpIfASleep(false);
        done = true;
    });
    EXPECT_TRUE(vktest::waitUntil([&] { return done.load(); }, 10000));
    caller.join();
    EXPECT_EQ(log.count(QStringLiteral("Card count is 1. Not bothering to wake displays...")), 1);
}

TEST_F(Screens, ForcedWakeDeclaresUserActivity)
{
    VK_REQUIRE_SESSION_BUS();
    FakeBusService screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("/org/freedesktop/ScreenSaver"), [](const QDBusMessage &call) {
                                   EXPECT_EQ(call.member(), QStringLiteral("SimulateUserActivity"));
                                   EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.ScreenSaver"));
                                   return call.createReply();
                               });
    ASSERT_TRUE(screenSaver.isRegistered());
    Utils::wakeUpIfASleep(true);
    EXPECT_TRUE(vktest::waitUntil([&] { return screenSaver.calls().size() == 1; }, 5000));
}

TEST_F(Screens, DarkAppearanceFollowsTheDesktopPreference)
{
    VK_REQUIRE_SESSION_BUS();
    EXPECT_FALSE(Utils::isDarkYosemite()) << "no settings portal: not dark";
    for (const quint32 scheme : {1u, 0u, 2u}) {
        FakeBusService portal(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            [scheme](const QDBusMessage &call) {
                EXPECT_EQ(call.member(), QStringLiteral("Read"));
                EXPECT_EQ(call.arguments(), (QVariantList {QStringLiteral("org.freedesktop.appearance"),
                                                           QStringLiteral("color-scheme")}));
                const QDBusVariant inner(QVariant::fromValue(scheme));
                return call.createReply(QVariantList {QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))});
            });
        ASSERT_TRUE(portal.isRegistered());
        // The preference follows the portal's arrival through the event loop.
        EXPECT_TRUE(vktest::waitUntil([&] { return Utils::isDarkYosemite() == (scheme == 1); }))
            << "colour scheme " << scheme;
        for (int ask = 0; ask < 3; ++ask)
            EXPECT_EQ(Utils::isDarkYosemite(), scheme == 1) << "colour scheme " << scheme;
        EXPECT_LE(portal.calls().size(), 1u) << "read once at most, then answered from the cache";
    }
}

} // namespace
