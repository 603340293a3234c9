// The countdown on the test X server: ticks, beeps and the one completion
// over time, sounds and window; stopping twice, clicks and cancelling; a
// notifying alert in the middle; the window's shape and level; and the
// view's picture at given instants.
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedEditing/Source/Countdown/CountdownWindow.h"
#include "QLXSharedEditing/Source/Countdown/SelfRemovingLayer.h"

#include "tests/support/VkTest.h"

#include "Platform/Display/DesktopPicture.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/TextLayer.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void setCountdownSettings(bool window, bool sounds)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.registerDefaults(
        {{CountdownTimer::kEnableCountdownKey, true}, {CountdownTimer::kPlayCountdownSoundsKey, false}});
    defaults.setBool(window, CountdownTimer::kEnableCountdownKey);
    defaults.setBool(sounds, CountdownTimer::kPlayCountdownSoundsKey);
}

// Counts the completions a countdown delivers, and when.
struct CountdownCompletions
{
    QElapsedTimer clock;
    int count = 0;
    qint64 firstAtMs = -1;
    qint64 firstAtWallMs = -1; // on the wall clock, as the countdown stamps its ticks
    CountdownTimer::CompletionHandler handler()
    {
        return [this] {
            ++count;
            if (firstAtMs < 0) {
                firstAtMs = clock.elapsed();
                firstAtWallMs = QDateTime::currentMSecsSinceEpoch();
            }
        };
    }
};

class CountdownDelegateProbe : public CountdownTimerFeedback
{
public:
    void timerFinished(CountdownTimer &) override { ++finished; }
    int finished = 0;
};

// Counts how often a window is shown.
class CountdownShowCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
    int shows = 0;
};

QImage renderCountdownLayerAt(plat::Layer &layer, double mediaTime)
{
    const QSize size = layer.bounds().size().toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // What a host does before each drawing: layout and contents (masks too).
    layer.layoutAndDisplayIfNeeded();
    QPainter painter(&image);
    QTransform layerToDevice;
    layerToDevice.translate(0, size.height());
    layerToDevice.scale(1, -1);
    plat::LayerRenderer::renderTree(painter, layer, layerToDevice, true, mediaTime);
    return image;
}

int countdownOpaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

// The ring's point at a fraction of its path (counterclockwise from the
// top), in image coordinates of a view of side w: the ring is inset by half
// the shortcut line plus w / 10 and lifted by half the shortcut line.
QPoint ringPointAt(double fraction, double w)
{
    const double radius = w / 2.0 - (25.0 + w / 10.0);
    const double angle = (90.0 + 360.0 * fraction) * M_PI / 180.0;
    const double x = w / 2.0 + radius * std::cos(angle);
    const double yUp = w / 2.0 + 25.0 + radius * std::sin(angle);
    return QPoint(int(std::lround(x)), int(std::lround(w - yUp)));
}

void clickCountdownView(QWidget *view)
{
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, view->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

} // namespace

TEST(CountdownTimer, TicksBeepsAndOneCompletionOverTimeSoundsAndWindow)
{
    VK_REQUIRE_DISPLAY();
    struct Row
    {
        int time;
        bool sounds;
        bool window;
    };
    std::vector<Row> rows;
    for (int time : {1, 2, 3})
        for (bool sounds : {false, true})
            for (bool window : {false, true})
                rows.push_back({time, sounds, window});
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "time " << row.time << " sounds " << row.sounds << " window " << row.window);
        setCountdownSettings(row.window, row.sounds);
        CountdownCompletions completions;
        auto delegate = std::make_shared<CountdownDelegateProbe>();
        auto countdown = CountdownTimer::initWithTime(row.time, delegate, QGuiApplication::primaryScreen(), "⌃⌘S");
        countdown->setCompletionHandler(completions.handler());
        ASSERT_EQ(countdown->window() != nullptr, row.window);
        completions.clock.start();
        countdown->go();
        ASSERT_TRUE(vktest::waitUntil([&] { return completions.count > 0; }, 6000));
        // Nothing more arrives afterwards.
        vktest::spinEventLoop(row.window ? 2300 : 300);
        EXPECT_EQ(completions.count, 1);
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_TRUE(countdown->stopping());
        EXPECT_EQ(countdown->timeToGo(), row.time == 1 ? 0 : 1);
        // Time 1 ends on a tick that never beeps; 2 beeps once; 3 twice (the
        // second tick comes a full second after the first).
        const int beeps = row.sounds ? std::max(0, row.time - 1) : 0;
        EXPECT_EQ(countdown->beepCount(), beeps);
        // The last tick comes time - 2 seconds after go (at once for 1 and 2);
        // the fade adds half a second; nothing waits the old two seconds
        // after the last tick (which would complete 2.5 s after it with the
        // window, 2 s without). The end is timed from the tick itself, so a
        // busy machine's slow start (the window shown, the first beep) does
        // not count against it.
        const qint64 lastTickMs = std::max(0, row.time - 2) * 1000;
        EXPECT_GE(completions.firstAtMs, lastTickMs - 100 + (row.window ? 400 : 0));
        ASSERT_TRUE(countdown->lastBeepTime().has_value());
        const qint64 afterLastTickMs = completions.firstAtWallMs - countdown->lastBeepTime()->toMSecsSinceEpoch();
        EXPECT_GE(afterLastTickMs, row.window ? 400 : -100);
        EXPECT_LT(afterLastTickMs, 1900);
        if (row.window) {
            EXPECT_FALSE(countdown->window()->isVisible());
        }
    }
}

TEST(CountdownTimer, StopActsOnceAndCancelNeverCompletes)
{
    VK_REQUIRE_DISPLAY();
    setCountdownSettings(true, false);
    {
        CountdownCompletions completions;
        auto delegate = std::make_shared<CountdownDelegateProbe>();
        auto countdown = CountdownTimer::initWithTime(3, delegate, QGuiApplication::primaryScreen(), QString());
        countdown->setCompletionHandler(completions.handler());
        completions.clock.start();
        countdown->go();
        ASSERT_TRUE(vktest::waitUntil([&] { return countdown->window()->isVisible(); }));
        // A click, a second stop and the last tick's own stop.
        const qint64 stoppedAtMs = completions.clock.elapsed();
        clickCountdownView(countdown->window()->contentView());
        countdown->stop();
        ASSERT_TRUE(vktest::waitUntil([&] { return completions.count > 0; }, 4000));
        vktest::spinEventLoop(2500);
        EXPECT_EQ(completions.count, 1);
        EXPECT_EQ(delegate->finished, 1);
        // Soon after the click, and before the three seconds would have run
        // out (a loaded machine may take long to show the window first).
        EXPECT_LT(completions.firstAtMs - stoppedAtMs, 1500);
        EXPECT_LT(completions.firstAtMs, 3000);
        EXPECT_FALSE(countdown->completionHandler());
        EXPECT_EQ(countdown->delegate(), nullptr);
        // A late resume does nothing.
        countdown->resume();
        vktest::spinEventLoop(200);
        EXPECT_FALSE(countdown->window()->isVisible());
    }
    {
        CountdownCompletions completions;
        auto delegate = std::make_shared<CountdownDelegateProbe>();
        auto countdown = CountdownTimer::initWithTime(3, delegate, QGuiApplication::primaryScreen(), QString());
        countdown->setCompletionHandler(completions.handler());
        countdown->go();
        ASSERT_TRUE(vktest::waitUntil([&] { return countdown->window()->isVisible(); }));
        countdown->cancel();
        ASSERT_TRUE(vktest::waitUntil([&] { return !countdown->window()->isVisible(); }));
        countdown->stop();
        vktest::spinEventLoop(2600);
        EXPECT_EQ(completions.count, 0);
        EXPECT_EQ(delegate->finished, 0);
    }
}

TEST(CountdownTimer, NotifyingAlertPausesOnceAndRestartsTheFullCountdown)
{
    VK_REQUIRE_DISPLAY();
    setCountdownSettings(true, false);
    CountdownCompletions completions;
    // Six seconds: a loaded machine may take seconds to show the window, and
    // the alert must come while the countdown still runs.
    auto countdown = CountdownTimer::initWithTime(6, QGuiApplication::primaryScreen(), QString(),
                                                  completions.handler());
    CountdownShowCounter shows;
    countdown->window()->installEventFilter(&shows);
    completions.clock.start();
    countdown->go();
    ASSERT_TRUE(vktest::waitUntil([&] { return shows.shows == 1; }));
    auto &centre = plat::NotificationCenter::defaultCenter();
    for (int alert = 1; alert <= 2; ++alert) {
        SCOPED_TRACE(alert);
        vktest::spinEventLoop(300);
        const auto startedBefore = countdown->startedAt();
        const auto view = static_cast<CountdownView *>(countdown->window()->contentView());
        const auto firstNumberBefore = view->backingLayer()->sublayers().back();
        centre.post(NSAlertWillRunModal);
        ASSERT_TRUE(vktest::waitUntil([&] { return !countdown->window()->isVisible(); }));
        // Halted: no completion however long the alert stays.
        vktest::spinEventLoop(1800);
        EXPECT_EQ(completions.count, 0);
        centre.post(NSAlertDidStopRunningModal);
        ASSERT_TRUE(vktest::waitUntil([&] { return countdown->window()->isVisible(); }));
        vktest::spinEventLoop(100);
        // Shown once more per alert, counting from the full time with fresh layers.
        EXPECT_EQ(shows.shows, 1 + alert);
        EXPECT_GT(*countdown->startedAt(), *startedBefore);
        EXPECT_NE(view->backingLayer()->sublayers().back(), firstNumberBefore);
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return completions.count > 0; }, 10000));
    vktest::spinEventLoop(2200);
    EXPECT_EQ(completions.count, 1);
    EXPECT_EQ(shows.shows, 3);
}

TEST(CountdownTimer, RefusesATimeBelowOneAndPlacesItsWindow)
{
    VK_REQUIRE_DISPLAY();
    setCountdownSettings(true, false);
    try {
        CountdownTimer::initWithTime(0, QGuiApplication::primaryScreen(), QString(), [] {});
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), "Countdown");
        EXPECT_EQ(exception.reason(), "Time must be > 0");
    }
    // The server's monitors stay as they are while this runs (the test takes
    // their lock); were one split anyway, the screen would go and this says so.
    const QPointer<QScreen> screen = QGuiApplication::primaryScreen();
    const QRect area = CountdownTimer::timerAreaForScreen(screen);
    const QRect screenFrame = screen->geometry();
    EXPECT_EQ(area.height(), screenFrame.height() / 2);
    EXPECT_EQ(area.width(), area.height());
    EXPECT_EQ(area.center(), screenFrame.center());
    EXPECT_EQ(CountdownTimer::timerAreaForScreen(nullptr), QRect());

    auto countdown = CountdownTimer::initWithTime(3, screen, QString(), [] {});
    CountdownWindow *window = countdown->window();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(WindowLevels::level(window), WindowLevels::kScreenSaverLevel);
    EXPECT_TRUE(WindowLevels::canJoinAllSpaces(window));
    // Shown, it asks the desktop to keep it on every workspace.
    window->show();
    EXPECT_TRUE(
        vktest::waitUntil([&] { return plat::DesktopPicture::isOnAllDesktops(std::uint32_t(window->winId())); }, 2000));
    window->hide();
    EXPECT_EQ(window->geometry(), area);
    // No compositor on the test server: the window is cut to its rounded square.
    const QRegion mask = window->mask();
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    EXPECT_FALSE(mask.contains(QPoint(area.width() - 3, area.height() - 3)));
    EXPECT_TRUE(mask.contains(QPoint(area.width() / 2, 2)));
    EXPECT_TRUE(mask.contains(QPoint(area.width() / 2, area.height() / 2)));

    // On the screen, over a normal window: the countdown's square in the
    // middle, the normal window (not black) in the cut-off corners.
    {
        QWidget normal;
        normal.setAutoFillBackground(true);
        QPalette palette = normal.palette();
        palette.setColor(QPalette::Window, QColor(200, 30, 30));
        normal.setPalette(palette);
        normal.setGeometry(area.adjusted(-40, -40, 40, 40));
        normal.show();
        ASSERT_TRUE(vktest::waitUntil([&] { return normal.isVisible(); }));
        vktest::spinEventLoop(100);
        countdown->go();
        ASSERT_TRUE(vktest::waitUntil([&] { return window->isVisible(); }, 2000));
        vktest::spinEventLoop(300);
        ASSERT_TRUE(screen) << "the screen went while the countdown showed";
        const QImage grab = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        countdown->cancel();
        ASSERT_EQ(grab.size(), area.size());
        auto isNormalWindow = [](QRgb pixel) { return qRed(pixel) > 170 && qGreen(pixel) < 70 && qBlue(pixel) < 70; };
        for (const QPoint corner : {QPoint(2, 2), QPoint(area.width() - 3, 2), QPoint(2, area.height() - 3),
                                    QPoint(area.width() - 3, area.height() - 3)})
            EXPECT_TRUE(isNormalWindow(grab.pixel(corner))) << corner.x() << "," << corner.y();
        for (const QPoint inside : {QPoint(area.width() / 2, 3), QPoint(area.width() / 2, area.height() / 2)})
            EXPECT_FALSE(isNormalWindow(grab.pixel(inside))) << inside.x() << "," << inside.y();
        vktest::spinEventLoop(100);
    }
    auto disabled = [&] {
        setCountdownSettings(false, false);
        return CountdownTimer::initWithTime(3, screen, QString(), [] {});
    }();
    EXPECT_EQ(disabled->window(), nullptr);
}

TEST(CountdownView, PictureAtGivenInstants)
{
    VK_REQUIRE_DISPLAY();
    setCountdownSettings(true, false);
    const double resetAt = plat::Layer::currentMediaTime();
    auto countdown = CountdownTimer::initWithTime(3, QGuiApplication::primaryScreen(), "⌥⌘2", [] {});
    auto *view = static_cast<CountdownView *>(countdown->window()->contentView());
    auto backing = view->backingLayer();
    backing->layoutIfNeeded();
    const double side = view->width();
    ASSERT_EQ(side, 540.0);

    // Ring, shortcut line, numbers 3, 2, 1 (3 lowest).
    const auto layers = backing->sublayers();
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(view->numberOfCircleSegments(), 3);
    EXPECT_EQ(view->numberOfSegmentsPerSecond(), 1);
    EXPECT_EQ(layers[1]->name(), "shortcutKeyHelp");
    auto shortcut = std::static_pointer_cast<plat::TextLayer>(layers[1]);
    EXPECT_EQ(shortcut->string(), "Press ⌥⌘2 to stop recording");
    EXPECT_EQ(shortcut->frame(), QRectF(0, 15, side, 50));
    // The whole line fits the view's width, however wide the font runs.
    EXPECT_LE(shortcut->preferredTextSize().width(), side - 16);
    EXPECT_GT(shortcut->fontSize(), 12.0);
    for (int n = 3; n >= 1; --n)
        EXPECT_EQ(layers[size_t(5 - n)]->mask()->name(), QStringLiteral("number-%1").arg(n));
    EXPECT_EQ(layers[0]->mask()->sublayers().size(), 3u);

    // The gradient colours.
    auto ring = std::static_pointer_cast<plat::GradientLayer>(layers[0]);
    EXPECT_EQ(ring->colors(), (QList<QColor> {QColor(140, 223, 247), QColor(99, 156, 234)}));

    struct Instant
    {
        double t;
        QList<double> shownFractions;
        QList<double> goneFractions;
        int numberShown; // 0: none
    };
    const Instant instants[] = {
        {0.5, {0.4, 0.75, 0.95}, {0.1, 0.25}, 3},
        {1.5, {0.75, 0.9, 0.95}, {0.25, 0.6}, 2},
        {2.5, {}, {0.1, 0.4, 0.75, 0.95}, 1},
    };
    for (const Instant &instant : instants) {
        SCOPED_TRACE(instant.t);
        const QImage ringImage = renderCountdownLayerAt(*ring, resetAt + instant.t);
        for (double fraction : instant.shownFractions) {
            const QRgb pixel = ringImage.pixel(ringPointAt(fraction, side));
            EXPECT_GT(qAlpha(pixel), 200) << fraction;
            EXPECT_GT(qBlue(pixel), 200) << fraction;
            EXPECT_LT(qRed(pixel), 160) << fraction;
        }
        for (double fraction : instant.goneFractions)
            EXPECT_LT(qAlpha(ringImage.pixel(ringPointAt(fraction, side))), 40) << fraction;
        for (int n = 3; n >= 1; --n) {
            const int pixels = countdownOpaquePixels(
                renderCountdownLayerAt(*layers[size_t(5 - n)], resetAt + instant.t));
            if (n == instant.numberShown) {
                EXPECT_GT(pixels, 2000) << "number " << n;
            } else {
                EXPECT_EQ(pixels, 0) << "number " << n;
            }
        }
    }

    // The ring is W / 15 wide: across its right-hand side, level with its centre.
    {
        const QImage ringImage = renderCountdownLayerAt(*ring, resetAt + 0.5);
        const int row = int(std::lround(side - (side / 2.0 + 25.0)));
        int opaque = 0;
        for (int x = int(side / 2.0); x < int(side); ++x)
            opaque += qAlpha(ringImage.pixel(x, row)) > 128 ? 1 : 0;
        EXPECT_NEAR(opaque, side / 15.0, 2.0);
    }

    // The background: a rounded square, transparent in its corners.
    QImage background(QSize(540, 540), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::transparent);
    {
        QPainter painter(&background);
        painter.translate(0, side);
        painter.scale(1, -1);
        view->drawLayer(*backing, painter);
    }
    EXPECT_EQ(qAlpha(background.pixel(3, 3)), 0);
    // Corners of radius 35: (8, 8) lies outside the arc, (12, 12) inside.
    EXPECT_LT(qAlpha(background.pixel(8, 8)), 40);
    EXPECT_GT(qAlpha(background.pixel(12, 12)), 200);
    EXPECT_LT(qAlpha(background.pixel(int(side) - 9, int(side) - 9)), 40);
    EXPECT_GT(qAlpha(background.pixel(270, 3)), 240);
    EXPECT_GT(qAlpha(background.pixel(270, 270)), 240);
}

TEST(CountdownView, SelfRemovingLayerLeavesWhenItsAnimationStops)
{
    VK_REQUIRE_DISPLAY();
    auto host = plat::Layer::layer();
    auto flash = SelfRemovingLayer::create();
    auto other = SelfRemovingLayer::create();
    host->addSublayer(flash);
    host->addSublayer(other);
    auto fade = plat::BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    fade->setDuration(0.05);
    fade->setDelegate(flash);
    flash->addAnimation(fade);
    ASSERT_TRUE(vktest::waitUntil([&] { return !flash->superlayer(); }, 3000));
    // A layer that is not the animation's delegate stays.
    EXPECT_EQ(other->superlayer(), host);
    EXPECT_EQ(host->sublayers().size(), 1u);
}

// The whole picture of a 3-second countdown on a 1920 x 1080 screen at three
// instants (number 3, 2 and 1 each fully shown) against the references in
// tests/fixtures/countdown: the same size, and at most 1 % of the pixels more
// than 40 apart in a channel. With VK_WRITE_COUNTDOWN_REFERENCES set to a
// folder the pictures are written there instead (a tool for when the
// countdown's look changes on purpose).
TEST(CountdownView, PicturesMatchTheirReferences)
{
    VK_REQUIRE_DISPLAY();
    setCountdownSettings(true, false);
    const QString writeTo = qEnvironmentVariable("VK_WRITE_COUNTDOWN_REFERENCES");
    const double resetAt = plat::Layer::currentMediaTime();
    auto countdown = CountdownTimer::initWithTime(3, QGuiApplication::primaryScreen(), "⌥⌘2", [] {});
    auto *view = static_cast<CountdownView *>(countdown->window()->contentView());
    auto backing = view->backingLayer();
    ASSERT_EQ(view->width(), 540);
    for (const double t : {0.5, 1.5, 2.5}) {
        SCOPED_TRACE(t);
        const QImage picture = renderCountdownLayerAt(*backing, resetAt + t).convertToFormat(QImage::Format_ARGB32);
        const QString file = QStringLiteral("countdown/at-%1.png").arg(t, 0, 'f', 1);
        if (!writeTo.isEmpty()) {
            QDir().mkpath(writeTo + QStringLiteral("/countdown"));
            ASSERT_TRUE(picture.save(writeTo + QLatin1Char('/') + file));
            continue;
        }
        const QImage reference = QImage(vktest::fixturePath(file)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(reference.isNull()) << file.toStdString();
        ASSERT_EQ(picture.size(), reference.size());
        int apart = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                const QRgb q = reference.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40
                    || std::abs(qBlue(p) - qBlue(q)) > 40 || std::abs(qAlpha(p) - qAlpha(q)) > 40)
                    ++apart;
            }
        }
        const QString actualPath = QDir::temp().filePath(QStringLiteral("vk-countdown-at-%1.png").arg(t, 0, 'f', 1));
        EXPECT_LE(apart, picture.width() * picture.height() / 100)
            << "this run's picture: " << (picture.save(actualPath), actualPath.toStdString());
    }
}
