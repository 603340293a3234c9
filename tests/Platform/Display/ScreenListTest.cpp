// The live screen list on the test X server: its screens, change events when
// monitors are defined and the work area changes, the pointer, and the
// OpenGL renderer facts (read in the background or by the first caller that
// needs them). Changes here are seen by every program on that
// server, so the suite runs alone.
#include "Platform/Display/DisplayRenderers.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/NotificationCenter.h"

#include "tests/Platform/Display/XcbTestConnection.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using plat::ScreenList;

namespace {

// Whether a thread of this process has the given name (as debuggers and the
// log formatter see it).
bool screenListThreadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

bool hasScreens(const QStringList &names)
{
    const plat::DisplayConfigurationPtr current = ScreenList::shared().current();
    if (current->screens().size() != std::size_t(names.size()))
        return false;
    for (const QString &name : names) {
        if (!current->screenNamed(name))
            return false;
    }
    return true;
}

// Counts the list's change notifications.
class ChangeCounter
{
public:
    ChangeCounter()
        : m_token(plat::NotificationCenter::defaultCenter().addObserver(
            ScreenList::kScreenParametersDidChangeNotification, nullptr,
            [this](const plat::Notification &) { ++m_count; }))
    {}
    int count() const { return m_count; }

private:
    std::atomic<int> m_count {0};
    plat::ObservationToken m_token;
};

class LiveScreens : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(vktest::waitUntil([] { return hasScreens({QStringLiteral("screen")}); }, 10000));
    }
};

} // namespace

TEST_F(LiveScreens, TheServersScreenWithItsIdentifier)
{
    const plat::DisplayConfigurationPtr current = ScreenList::shared().current();
    const plat::ScreenPtr screen = current->primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(screen->visibleFrame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(screen->pixelBounds, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screen->backingScaleFactor, 1.0);
    EXPECT_EQ(screen->displayName, QStringLiteral("screen"));
    EXPECT_EQ(screen->displayID, plat::DisplayIdentity::mainDisplayID());
    EXPECT_TRUE(ScreenList::shared().isWatchingForChanges());
    EXPECT_FALSE(ScreenList::isDisplayCaptured(screen->displayID));
}

TEST_F(LiveScreens, TheChangeWatcherThreadIsNamed)
{
    ASSERT_TRUE(ScreenList::shared().isWatchingForChanges());
    EXPECT_TRUE(screenListThreadNamed("plat.screens"));
}

TEST_F(LiveScreens, DefinedMonitorsArriveAsChangeEvents)
{
    VK_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty(), "xrandr");
    ChangeCounter changes;
    const quint64 before = ScreenList::shared().current()->generation();
    ASSERT_TRUE(vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkplat-left"),
                                QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")}));
    ASSERT_TRUE(vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkplat-right"),
                                QStringLiteral("960/254x600/158+960+0"), QStringLiteral("none")}));
    // Nobody asks for a refresh: the watcher's events bring the change.
    const bool arrived = vktest::waitUntil(
        [&] {
            return changes.count() > 0 && hasScreens({QStringLiteral("vkplat-left"), QStringLiteral("vkplat-right")});
        },
        10000);
    const plat::DisplayConfigurationPtr two = ScreenList::shared().current();
    const plat::ScreenPtr right = two->screenNamed(QStringLiteral("vkplat-right"));
    plat::ErrorPtr error;
    const bool warped = ScreenList::shared().warpPointer(QPointF(1500, 700), &error);
    const plat::ScreenPtr main = ScreenList::shared().mainScreen();

    vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkplat-right")});
    vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkplat-left")});
    EXPECT_TRUE(vktest::waitUntil([] { return hasScreens({QStringLiteral("screen")}); }, 10000));

    ASSERT_TRUE(arrived);
    EXPECT_GT(two->generation(), before);
    EXPECT_EQ(two->screens()[0]->name, QStringLiteral("vkplat-left"));
    EXPECT_EQ(two->screens()[0]->frame, QRectF(0, 0, 960, 1080));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->frame, QRectF(960, 480, 960, 600));
    EXPECT_EQ(right->displayID, plat::DisplayIdentity::identifierForOutput("vkplat-right", {}));
    EXPECT_NE(two->screens()[0]->displayID, right->displayID);
    EXPECT_EQ(two->activeDisplayIDs().size(), 2u);
    EXPECT_TRUE(warped) << (error ? error->description().toStdString() : std::string());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name, QStringLiteral("vkplat-right")); // no focused window: the pointer's screen
}

// Walking the current screens while the watcher publishes new
// configurations: the walk keeps what it walks alive (the configuration the
// screens came from may be the watcher's to replace at any moment).
TEST_F(LiveScreens, ScreensWalkedWhileTheMonitorsChangeStayAlive)
{
    VK_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty(), "xrandr");
    std::atomic<bool> done {false};
    std::thread changer([&] {
        for (int i = 0; i < 6; ++i) {
            vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkplat-walk-left"),
                            QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")});
            vktest::xrandr({QStringLiteral("--setmonitor"), QStringLiteral("vkplat-walk-right"),
                            QStringLiteral("960/254x1080/286+960+0"), QStringLiteral("none")});
            vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkplat-walk-right")});
            vktest::xrandr({QStringLiteral("--delmonitor"), QStringLiteral("vkplat-walk-left")});
        }
        done = true;
    });
    const quint64 before = ScreenList::shared().current()->generation();
    std::size_t walks = 0;
    double widths = 0;
    while (!done) {
        for (const plat::ScreenPtr &screen : ScreenList::shared().current()->screens())
            widths += screen->frame.width() + screen->displayName.size();
        for (const plat::DisplayInfo &display : ScreenList::shared().current()->displays())
            widths += display.pixelBounds.width() + display.name.size();
        ++walks;
    }
    changer.join();
    EXPECT_TRUE(vktest::waitUntil([] { return hasScreens({QStringLiteral("screen")}); }, 10000));
    EXPECT_GT(ScreenList::shared().current()->generation(), before) << "the watcher published new configurations";
    EXPECT_GT(walks, 0u);
    EXPECT_GT(widths, 0.0);
}

TEST_F(LiveScreens, WorkAreaChangesTheVisibleFrame)
{
    vktest::XcbTestConnection x;
    ASSERT_TRUE(x.isValid());
    ChangeCounter changes;
    const xcb_atom_t workArea = x.atom("_NET_WORKAREA");
    const std::uint32_t area[4] = {0, 40, 1920, 1000}; // a 40-pixel panel along the top
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), workArea, XCB_ATOM_CARDINAL, 32, 4, area);
    xcb_flush(x.connection());
    const bool shrank = vktest::waitUntil(
        [] { return ScreenList::shared().current()->primaryScreen()->visibleFrame == QRectF(0, 40, 1920, 1000); },
        10000);
    xcb_delete_property(x.connection(), x.root(), workArea);
    xcb_flush(x.connection());
    EXPECT_TRUE(shrank);
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            return changes.count() >= 2
                   && ScreenList::shared().current()->primaryScreen()->visibleFrame == QRectF(0, 0, 1920, 1080);
        },
        10000));
}

TEST_F(LiveScreens, PointerWarpsAndReportsDesktopPoints)
{
    for (const QPointF point : {QPointF(100, 200), QPointF(0, 1079), QPointF(1919, 1), QPointF(960, 540)}) {
        plat::ErrorPtr error;
        ASSERT_TRUE(ScreenList::shared().warpPointer(point, &error));
        EXPECT_TRUE(vktest::waitUntil([&] { return ScreenList::shared().mouseLocation() == point; }, 5000))
            << point.x() << "," << point.y();
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(ScreenList::shared().warpPointer(QPointF(1e9, 0), &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
    EXPECT_FALSE(ScreenList::shared().warpPointer(QPointF(qQNaN(), 0)));
}

TEST_F(LiveScreens, RendererFactsFromTheDriver)
{
    const std::vector<plat::RendererFacts> renderers = plat::DisplayRenderers::renderers();
    ASSERT_EQ(renderers.size(), 1u) << "the test server's GLX has one renderer";
    const plat::RendererFacts &renderer = renderers.front();
    EXPECT_TRUE(renderer.name.startsWith(QStringLiteral("llvmpipe"))) << renderer.name.toStdString();
    EXPECT_FALSE(renderer.accelerated);
    EXPECT_TRUE(renderer.online);
    EXPECT_EQ(renderer.rendererID, plat::DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, renderer.name));
    EXPECT_GT(renderer.videoMemoryMegabytes, 0);
    EXPECT_EQ(renderer.textureMemoryMegabytes, renderer.videoMemoryMegabytes);
    EXPECT_TRUE(renderer.sampleModes & plat::RendererFacts::kSampleModeMultisample);
    EXPECT_EQ(plat::DisplayRenderers::renderersForDisplayMask(0).size(), 0u);
    EXPECT_EQ(plat::DisplayRenderers::renderersForDisplayMask(1).size(), 1u);
}

TEST(DisplayRenderers, IdentifiersAreStableAndPositive)
{
    using plat::DisplayRenderers;
    // PCI devices by their numbers, whatever the driver calls them.
    EXPECT_EQ(DisplayRenderers::rendererIDFor(0x8086, 0x3e92, QStringLiteral("Mesa Intel(R) UHD 630")),
              DisplayRenderers::rendererIDFor(0x8086, 0x3e92, QStringLiteral("Mesa Intel(R) UHD Graphics 630")));
    EXPECT_NE(DisplayRenderers::rendererIDFor(0x8086, 0x3e92, {}), DisplayRenderers::rendererIDFor(0x8086, 0x3e98, {}));
    // Software renderers by the first word of their name, across versions.
    EXPECT_EQ(
        DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")),
        DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, QStringLiteral("llvmpipe (LLVM 16.0.1, 128 bits)")));
    EXPECT_NE(DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, QStringLiteral("llvmpipe")),
              DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, QStringLiteral("softpipe")));
    for (const char *name : {"llvmpipe", "softpipe", "", "x"})
        EXPECT_GT(DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, QString::fromLatin1(name)), 0);
}

namespace {

// A stand-in for the driver query: answers from a list, one answer a call,
// each call held until the gate opens.
class GatedRendererQuery
{
public:
    explicit GatedRendererQuery(std::vector<std::optional<std::vector<plat::RendererFacts>>> answers)
        : m_answers(std::move(answers))
        , m_opened(m_gate.get_future().share())
    {}

    plat::DisplayRenderers::Query query()
    {
        return [this]() -> std::optional<std::vector<plat::RendererFacts>> {
            const int call = m_calls++;
            m_opened.wait_for(std::chrono::seconds(60));
            return call < int(m_answers.size()) ? m_answers[std::size_t(call)] : std::nullopt;
        };
    }
    void open() { m_gate.set_value(); }
    int calls() const { return m_calls; }

private:
    std::vector<std::optional<std::vector<plat::RendererFacts>>> m_answers;
    std::promise<void> m_gate;
    std::shared_future<void> m_opened;
    std::atomic<int> m_calls {0};
};

plat::RendererFacts namedRenderer(const char *name)
{
    plat::RendererFacts facts;
    facts.name = QString::fromLatin1(name);
    facts.rendererID = plat::DisplayRenderers::rendererIDFor(0xffffffffu, 0xffffffffu, facts.name);
    facts.online = true;
    return facts;
}

// Forgets the stand-in and what it answered when a test ends.
class RendererReading : public testing::Test
{
protected:
    void TearDown() override { plat::DisplayRenderers::setQueryForTesting({}); }
};

} // namespace

TEST_F(RendererReading, CallersWaitForTheBackgroundReadingWhichRunsOnce)
{
    using plat::DisplayRenderers;
    GatedRendererQuery driver({std::vector<plat::RendererFacts> {namedRenderer("first")}});
    DisplayRenderers::setQueryForTesting(driver.query());
    const int startedBefore = DisplayRenderers::readingsStartedForTesting();
    DisplayRenderers::startReadingInBackground();
    ASSERT_TRUE(vktest::waitUntil([&] { return driver.calls() == 1; }, 60000));

    constexpr int kReaders = 4;
    std::atomic<int> answered {0};
    std::vector<std::vector<plat::RendererFacts>> answers(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&, i] {
            answers[std::size_t(i)] = DisplayRenderers::renderersForDisplayMask(1);
            ++answered;
        });
    // While the driver has not answered, no caller can have an answer, and a
    // second start does not read again.
    DisplayRenderers::startReadingInBackground();
    EXPECT_EQ(answered, 0);
    driver.open();
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(driver.calls(), 1);
    EXPECT_EQ(DisplayRenderers::readingsStartedForTesting(), startedBefore + 1);
    for (const std::vector<plat::RendererFacts> &answer : answers) {
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer.front().name, QStringLiteral("first"));
    }
    // Known now: neither a caller nor a start reads again.
    DisplayRenderers::startReadingInBackground();
    EXPECT_EQ(DisplayRenderers::renderers().size(), 1u);
    EXPECT_EQ(driver.calls(), 1);
}

TEST_F(RendererReading, AFailedReadingIsTriedAgainByTheNextCaller)
{
    using plat::DisplayRenderers;
    const std::vector<plat::RendererFacts> found {namedRenderer("second")};
    struct Case
    {
        const char *name;
        bool inBackground;
        std::vector<std::optional<std::vector<plat::RendererFacts>>> answers;
        std::size_t firstAnswerSize; // what the first caller gets
        int callsAfterTwoCallers;
    };
    const Case cases[] = {
        {"background reading fails, the caller reads", true, {std::nullopt, found}, 1, 2},
        {"background reading finds them", true, {found}, 1, 1},
        {"no background reading, the caller finds them", false, {found}, 1, 1},
        {"no background reading, the first caller fails, the second reads", false, {std::nullopt, found}, 0, 2},
        {"nothing found at all: each caller asks", false, {std::nullopt, std::nullopt}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatedRendererQuery driver(c.answers);
        driver.open();
        DisplayRenderers::setQueryForTesting(driver.query());
        if (c.inBackground)
            DisplayRenderers::startReadingInBackground();
        const std::vector<plat::RendererFacts> first = DisplayRenderers::renderers();
        const std::vector<plat::RendererFacts> second = DisplayRenderers::renderers();
        EXPECT_EQ(first.size(), c.firstAnswerSize);
        EXPECT_EQ(driver.calls(), c.callsAfterTwoCallers);
        const bool everFound = c.answers.size() > 1 ? bool(c.answers[1]) : bool(c.answers[0]);
        ASSERT_EQ(second.size(), everFound ? 1u : 0u);
        if (everFound) {
            EXPECT_EQ(second.front().name, QStringLiteral("second"));
        }
    }
}
