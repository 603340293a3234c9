// Fades sampled over time on real windows of the test X server.
#include "QLXShared/Source/Windowing/WindowFades.h"

#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Receives the completion selector of a fade.
class FadeTarget : public QObject
{
    Q_OBJECT

public:
    QVariantList received;

    Q_INVOKABLE void fadeDone(const QVariant &object) { received.append(object); }
};

// Opacity samples taken every 10 ms while a fade runs; `whileShown` keeps
// only those taken while the window was visible.
struct Sampler
{
    explicit Sampler(QWidget *window)
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, window] {
            samples.push_back(window->windowOpacity());
            if (window->isVisible())
                whileShown.push_back(window->windowOpacity());
        });
        timer.start(10);
    }
    QTimer timer;
    std::vector<double> samples;
    std::vector<double> whileShown;
};

class WindowFades_ : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
    }

    void showFully()
    {
        window->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return window->isVisible(); }));
    }

    std::unique_ptr<QWidget> window;
};

bool nonDecreasing(const std::vector<double> &values) { return std::is_sorted(values.begin(), values.end()); }

bool nonIncreasing(const std::vector<double> &values) { return std::is_sorted(values.rbegin(), values.rend()); }

} // namespace

TEST_F(WindowFades_, FadeInRaisesOpacityOverTheDurationThenCompletes)
{
    int completions = 0;
    QElapsedTimer clock;
    clock.start();
    WindowFades::fadeInInTime(window.get(), 0.3f, [&] { ++completions; });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(WindowFades::isFading(window.get()));
    Sampler sampler(window.get());
    ASSERT_TRUE(vktest::waitUntil([&] { return completions > 0; }, 5000));
    const qint64 elapsedMs = clock.elapsed();
    vktest::spinEventLoop(100);
    EXPECT_EQ(completions, 1);
    EXPECT_GE(elapsedMs, 280);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(WindowFades::isFading(window.get()));
    EXPECT_FALSE(WindowFades::activeTimerDirection(window.get()));
    ASSERT_GE(sampler.samples.size(), 5u);
    EXPECT_TRUE(nonDecreasing(sampler.samples));
    // Intermediate values were seen, not a jump from 0 to 1.
    EXPECT_TRUE(
        std::any_of(sampler.samples.begin(), sampler.samples.end(), [](double v) { return v > 0.2 && v < 0.8; }));
}

TEST_F(WindowFades_, FadeOutHidesTheWindowAndRestoresFullOpacity)
{
    showFully();
    bool done = false;
    WindowFades::fadeOutInTime(window.get(), 0.2f, [&] { done = true; });
    Sampler sampler(window.get());
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    sampler.timer.stop();
    EXPECT_FALSE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_TRUE(WindowFades::activeTimerDirection(window.get()));
    // Falling while the window was shown. Once hidden it is back at 1.0, and
    // a busy machine may take several samples between the fade's end and the
    // wait seeing it: those are not part of the fade.
    ASSERT_GE(sampler.whileShown.size(), 2u);
    EXPECT_TRUE(nonIncreasing(sampler.whileShown));
    EXPECT_LT(sampler.whileShown.back(), 1.0);
}

TEST_F(WindowFades_, DefaultFadeInTakesAboutTheDefaultDuration)
{
    QElapsedTimer clock;
    clock.start();
    WindowFades::fadeIn(window.get());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.0);
    ASSERT_TRUE(vktest::waitUntil([&] { return !WindowFades::isFading(window.get()); }));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
}

TEST_F(WindowFades_, SecondFadeInTheSameDirectionJoinsTheRunningOne)
{
    showFully();
    FadeTarget target;
    std::vector<int> order;
    WindowFades::fadeOutInTime(window.get(), 0.3f, [&] { order.push_back(1); });
    vktest::spinEventLoop(100);
    const double midway = window->windowOpacity();
    QElapsedTimer clock;
    clock.start();
    WindowFades::fadeWhenDonePerformSelector(window.get(), "fadeDone", &target, QVariant(42), true, 5.0f,
                                             [&] { order.push_back(2); });
    // The running fade is not restarted: the opacity does not jump back.
    EXPECT_LE(window->windowOpacity(), midway);
    ASSERT_TRUE(vktest::waitUntil([&] { return order.size() == 2; }));
    // The running fade's own duration, not the second request's five seconds.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
    EXPECT_EQ(target.received, QVariantList {QVariant(42)});
}

TEST_F(WindowFades_, FadeInTheOtherDirectionReplacesTheRunningFade)
{
    showFully();
    bool outDone = false;
    bool inDone = false;
    WindowFades::fadeOutInTime(window.get(), 0.4f, [&] { outDone = true; });
    vktest::spinEventLoop(100);
    WindowFades::fadeInInTime(window.get(), 0.1f, [&] { inDone = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return inDone; }));
    vktest::spinEventLoop(600);
    EXPECT_FALSE(outDone);
    EXPECT_TRUE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(WindowFades::isFading(window.get()));
}

TEST_F(WindowFades_, CancelLeavesTheOpacityAndCallsNothing)
{
    showFully();
    bool done = false;
    WindowFades::fadeOutInTime(window.get(), 0.5f, [&] { done = true; });
    vktest::spinEventLoop(150);
    WindowFades::cancelFade(window.get());
    const double stopped = window->windowOpacity();
    EXPECT_LT(stopped, 1.0);
    EXPECT_GT(stopped, 0.0);
    vktest::spinEventLoop(700);
    EXPECT_FALSE(done);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), stopped);
    EXPECT_TRUE(window->isVisible());
    // Cancelling an idle window does nothing.
    WindowFades::cancelFade(window.get());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), stopped);
}

TEST_F(WindowFades_, TargetWithoutSelectorGetsNothingButTheBlockRuns)
{
    FadeTarget target;
    bool done = false;
    WindowFades::fadeWhenDonePerformSelector(window.get(), QByteArray(), &target, QVariant(1), false, 0.05f,
                                             [&] { done = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    EXPECT_TRUE(target.received.isEmpty());
}

TEST_F(WindowFades_, SelectorIsSentWithTheObjectAndUnknownSelectorsAreSkipped)
{
    showFully();
    FadeTarget target;
    WindowFades::fadeOutWhenDonePerformSelector(window.get(), "fadeDone", &target, QVariant(QStringLiteral("obj")));
    ASSERT_TRUE(vktest::waitUntil([&] { return !target.received.isEmpty(); }));
    EXPECT_EQ(target.received, QVariantList {QVariant(QStringLiteral("obj"))});

    bool done = false;
    WindowFades::fadeWhenDonePerformSelector(window.get(), "noSuchMethod", &target, QVariant(), false, 0.0f,
                                             [&] { done = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    EXPECT_EQ(target.received.size(), 1);
}

TEST_F(WindowFades_, ZeroDurationCompletesAtTheFirstStep)
{
    bool done = false;
    WindowFades::fadeInInTime(window.get(), 0.0f, [&] { done = true; });
    EXPECT_FALSE(done);
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 1000));
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
}

TEST_F(WindowFades_, DestroyingTheWindowStopsItsFade)
{
    bool done = false;
    WindowFades::fadeInInTime(window.get(), 0.3f, [&] { done = true; });
    window.reset();
    vktest::spinEventLoop(500);
    EXPECT_FALSE(done);
}

#include "WindowFadesTest.moc"
