// The display provider on the test X server (llvmpipe): its records and
// their keys, lookups, renderers and graphics cards, refreshes, the periodic
// check, capture monitoring, two monitors; and the backing conversions as
// tables on made-up screens.
#include "QLXShared/Source/Video/DisplaysProvider.h"

#include "Platform/Display/DisplayRenderers.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// Counts kDPNDisplayListChanged from one provider; optionally runs a block
// inside the post (so it runs inside the refresh).
class ListChanges
{
public:
    explicit ListChanges(const std::shared_ptr<DisplaysProvider> &provider, std::function<void()> inside = {})
        : m_inside(std::move(inside))
        , m_token(plat::NotificationCenter::defaultCenter().addObserver(kDPNDisplayListChanged, provider,
                                                                        [this](const plat::Notification &) {
                                                                            ++m_count;
                                                                            if (m_inside)
                                                                                m_inside();
                                                                        }))
    {}
    int count() const { return m_count; }
    void setInside(std::function<void()> inside) { m_inside = std::move(inside); }

private:
    std::atomic<int> m_count {0};
    std::function<void()> m_inside;
    plat::ObservationToken m_token;
};

class Provider : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(
            vktest::waitUntil([] { return plat::ScreenList::shared().current()->screens().size() == 1; }, 10000));
        provider = DisplaysProvider::create();
        mainID = plat::ScreenList::shared().current()->mainDisplayID();
        ASSERT_NE(mainID, 0u);
        const std::vector<plat::RendererFacts> renderers = plat::DisplayRenderers::renderers();
        ASSERT_FALSE(renderers.empty());
        renderer = renderers.front();
    }

    std::shared_ptr<DisplaysProvider> provider;
    std::uint32_t mainID = 0;
    plat::RendererFacts renderer;
};

} // namespace

TEST_F(Provider, RecordOfTheServersDisplay)
{
    const QList<DisplayRecord> records = provider->metadataForAllConnectedDisplays();
    ASSERT_EQ(records.size(), 1);
    const DisplayRecord &record = records.front();
    EXPECT_EQ(record.value(QStringLiteral("displayID")).toUInt(), mainID);
    EXPECT_EQ(record.value(QStringLiteral("displayIsOnline")).toUInt(), 1u);
    EXPECT_EQ(record.value(QStringLiteral("displayIsInMirrorSet")).toUInt(), 0u);
    EXPECT_EQ(record.value(QStringLiteral("displayMask")).toInt(), 1);
    EXPECT_EQ(record.value(QStringLiteral("width")).toInt(), 1920);
    EXPECT_EQ(record.value(QStringLiteral("height")).toInt(), 1080);
    EXPECT_EQ(record.value(QStringLiteral("origin.x")).toDouble(), 0.0);
    EXPECT_EQ(record.value(QStringLiteral("size.width")).toDouble(), 1920.0);
    EXPECT_TRUE(record.value(QStringLiteral("matchedToScreen")).toBool());
    EXPECT_EQ(record.value(QStringLiteral("frame")).toRectF(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(record.value(QStringLiteral("card")).toString(), renderer.name);
    EXPECT_TRUE(record.value(QStringLiteral("canCreateContextOnCard")).toBool());

    const QVariantList renderers = record.value(QStringLiteral("renderers")).toList();
    ASSERT_EQ(renderers.size(), 1);
    const QVariantMap entry = renderers.front().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("rendererID")).toInt(), renderer.rendererID);
    EXPECT_FALSE(entry.value(QStringLiteral("accelerated")).toBool());
    EXPECT_TRUE(entry.value(QStringLiteral("online")).toBool());
    EXPECT_EQ(entry.value(QStringLiteral("sampleModes")).toInt(), 2);
    EXPECT_GT(entry.value(QStringLiteral("video.memory")).toInt(), 0);
    EXPECT_TRUE(entry.contains(QStringLiteral("texture.memory")));
    EXPECT_TRUE(entry.contains(QStringLiteral("supportsAlphaSamples")));

    EXPECT_EQ(provider->displayCount(), 1u);
    EXPECT_EQ(provider->allScreensFrame(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(provider->primaryDisplay(), mainID);
    EXPECT_EQ(provider->mainDisplay(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(DisplaysProvider::onlineRenderers(record).size(), 1);
    const QList<QVariantMap> list = provider->displaysByDisplayID();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.front().value(QStringLiteral("name")).toString(), QStringLiteral("Display 1, 1920 x 1080"));
}

TEST_F(Provider, TheZeroRecordIsFixed)
{
    const DisplayRecord zero = DisplaysProvider::detailFor(0);
    EXPECT_EQ(zero.value(kDPDisplayID).toUInt(), 0u);
    EXPECT_FALSE(zero.value(kDPMatchedToScreen).toBool());
    EXPECT_EQ(zero.value(kDPFrame).toRectF(), QRectF());
    for (const char *key : {"displayMask", "width", "height", "origin.x", "origin.y", "size.width", "size.height"})
        EXPECT_EQ(zero.value(QString::fromLatin1(key)), QVariant(0)) << key;
    EXPECT_FALSE(zero.contains(kDPRenderers));
    EXPECT_EQ(DisplaysProvider::displayIDForMetadata(nullptr), 0u);
    EXPECT_EQ(DisplaysProvider::displayRectForDisplayMetadata(DisplayRecord {}), QRectF());
}

TEST_F(Provider, LookupsByIdentifierMaskAndRenderer)
{
    EXPECT_TRUE(provider->stateForDisplayWithID(mainID));
    EXPECT_TRUE(provider->stateForDisplayMask(1));
    EXPECT_FALSE(provider->stateForDisplayMask(2));
    ASSERT_TRUE(provider->detailForRendererID(renderer.rendererID));
    EXPECT_FALSE(provider->detailForRendererID(renderer.rendererID + 1));
    EXPECT_EQ(provider->rendererForDisplayID(mainID), renderer.rendererID);
    EXPECT_EQ(provider->rendererForDisplayMask(1), renderer.rendererID);

    plat::ErrorPtr error;
    EXPECT_FALSE(provider->stateForDisplayWithID(mainID + 1, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("DisplaysProvider"));
    EXPECT_EQ(error->code(), 0);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("Cannot find display ID %1 in the metadata: ").arg(mainID + 1)))
        << error->localizedDescription().toStdString();

    try {
        provider->rendererForDisplayID(mainID + 1);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("CantFindDisplayWithThisID"));
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("Cannot find display ID")));
    }
    try {
        provider->rendererForDisplayMask(8);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NoState"));
        EXPECT_EQ(e.reason(), QStringLiteral("Can't find anything for display mask: 8"));
    }
}

TEST_F(Provider, GraphicsCardsAndDefaultRenderers)
{
    const QList<QVariantMap> cards = provider->graphicsCardsByRenderID();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front().value(QStringLiteral("name")).toString(), renderer.name);
    EXPECT_EQ(cards.front().value(QStringLiteral("displayID")).toUInt(), mainID);
    EXPECT_EQ(provider->firstGraphicsCardRendererID(), renderer.rendererID);
    EXPECT_EQ(provider->cardNameForRendererID(renderer.rendererID), renderer.name);
    EXPECT_EQ(provider->cardNameForRendererID(renderer.rendererID + 1), QStringLiteral("Unknown"));
    // llvmpipe is online but not accelerated.
    EXPECT_EQ(provider->defaultRenderer(false), renderer.rendererID);
    EXPECT_EQ(provider->defaultRenderer(), std::nullopt);
    EXPECT_EQ(provider->firstAcceleratedDisplayID(), 0u);
    EXPECT_FALSE(DisplaysProvider::screenHasAcceleratedRenderer(DisplaysProvider::screenForDisplayID(mainID)));
    EXPECT_EQ(provider->activeDisplaysOnRenderer(renderer.rendererID).size(), 1);
    EXPECT_TRUE(provider->activeDisplaysOnRenderer(renderer.rendererID + 1, 0.0f).isEmpty());
}

TEST_F(Provider, EachRendererHasItsOwnDesktop)
{
    EXPECT_EQ(provider->allScreensFrameForRenderer(renderer.rendererID + 1), QRectF());
    EXPECT_EQ(provider->allScreensFrameForRenderer(renderer.rendererID), QRectF(0, 0, 1920, 1080));
    // A renderer asked after another one gets its own answer, not the first one's.
    EXPECT_EQ(provider->allScreensFrameForRenderer(renderer.rendererID + 1), QRectF());
}

namespace {

// What a provider reports, whichever way the renderers were read: its
// records, and the answers made from their renderer entries.
struct ProviderReport
{
    QList<DisplayRecord> records;
    std::uint32_t primary = 0;
    QList<QVariantMap> cards;
    QString cardName;
    std::optional<std::int32_t> defaultRenderer;
};

ProviderReport reportOfANewProvider(std::int32_t rendererID)
{
    const std::shared_ptr<DisplaysProvider> made = DisplaysProvider::create();
    return {made->metadataForAllConnectedDisplays(), made->primaryDisplay(), made->graphicsCardsByRenderID(),
            made->cardNameForRendererID(rendererID), made->defaultRenderer(false)};
}

} // namespace

TEST_F(Provider, RecordsAreTheSameWhenTheRenderersWereReadInTheBackground)
{
    // Read by the provider itself, as without a background reading.
    plat::DisplayRenderers::setQueryForTesting({});
    const int startedBefore = plat::DisplayRenderers::readingsStartedForTesting();
    const ProviderReport direct = reportOfANewProvider(renderer.rendererID);
    EXPECT_EQ(plat::DisplayRenderers::readingsStartedForTesting(), startedBefore + 1);

    // Read on the background thread, the provider made while it runs.
    plat::DisplayRenderers::setQueryForTesting({});
    plat::DisplayRenderers::startReadingInBackground();
    const ProviderReport background = reportOfANewProvider(renderer.rendererID);
    EXPECT_EQ(plat::DisplayRenderers::readingsStartedForTesting(), startedBefore + 2)
        << "the provider waited for the background reading instead of reading again";

    ASSERT_EQ(direct.records.size(), 1);
    EXPECT_TRUE(direct.records.front().contains(kDPRenderers));
    EXPECT_EQ(background.records, direct.records);
    EXPECT_EQ(background.primary, mainID);
    EXPECT_EQ(background.cards, direct.cards);
    EXPECT_EQ(background.cardName, renderer.name);
    EXPECT_EQ(background.defaultRenderer, renderer.rendererID);
}

TEST_F(Provider, ARefreshInsideARefreshIsIgnored)
{
    std::atomic<int> nested {0};
    ListChanges changes(provider);
    changes.setInside([&] {
        if (nested++ == 0)
            provider->refreshCachedDisplays();
    });
    provider->refreshCachedDisplays();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(nested.load(), 1);
}

TEST_F(Provider, AFailedRefreshDoesNotBlockLaterOnes)
{
    ListChanges changes(provider);
    changes.setInside([] { throw std::runtime_error("observer failed"); });
    EXPECT_THROW(provider->refreshCachedDisplays(), std::runtime_error);
    changes.setInside({});
    provider->refreshCachedDisplays();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(provider->displayCount(), 1u);
}

// A card name that waits for the main thread (as a probe OpenGL context
// does) while a worker refreshes: the main thread's lookups must not wait
// for that refresh, or neither thread could go on.
TEST_F(Provider, RecordsAreBuiltOutsideTheDataLockAndSwappedIn)
{
    std::atomic<bool> building {false};
    provider->setCardNameReader([&](std::uint32_t) {
        building = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::BlockingQueuedConnection);
        return QStringLiteral("Probed card");
    });
    std::future<void> worker = std::async(std::launch::async, [this] { provider->refreshCachedDisplays(); });
    QElapsedTimer waited;
    waited.start();
    while (!building && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(building.load());

    // The worker's refresh is waiting for this thread now (no assertion may
    // leave before this thread lets it finish).
    EXPECT_EQ(provider->displayCount(), 1u) << "the data lock is held while records are built";
    const QList<DisplayRecord> during = provider->activeDisplaysOnRenderer(renderer.rendererID);
    EXPECT_EQ(during.size(), 1) << "lookups during a refresh answer the previous records";
    if (!during.isEmpty()) {
        EXPECT_NE(during.front().value(kDPCardName).toString(), QStringLiteral("Probed card"));
    }

    ASSERT_TRUE(vktest::waitUntil([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                  10000));
    worker.get();
    const QList<DisplayRecord> after = provider->metadataForAllConnectedDisplays();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.front().value(kDPCardName).toString(), QStringLiteral("Probed card"));
    provider->setCardNameReader({});
}

// A screen change heard while a refresh reads the screens (here, from
// inside the refresh, as a notice handled while a card name is read) must not
// leave the cache with what that refresh read: one more refresh follows.
TEST_F(Provider, ARefreshAskedForDuringARefreshFollowsIt)
{
    int reads = 0;
    provider->setCardNameReader([&](std::uint32_t) {
        if (++reads == 1)
            provider->refreshCachedDisplays();
        return QStringLiteral("Card read %1").arg(reads);
    });
    provider->refreshCachedDisplays();
    provider->setCardNameReader({});
    EXPECT_EQ(reads, 2);
    const QList<DisplayRecord> records = provider->metadataForAllConnectedDisplays();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front().value(kDPCardName).toString(), QStringLiteral("Card read 2"));

    // With nothing asked meanwhile, one refresh reads once.
    reads = 0;
    provider->setCardNameReader([&](std::uint32_t) { return QStringLiteral("Card read %1").arg(++reads); });
    provider->refreshCachedDisplays();
    provider->setCardNameReader({});
    EXPECT_EQ(reads, 1);
}

namespace {

QStringList s_providerTimerWarnings;
QtMessageHandler s_previousProviderHandler = nullptr;

void collectProviderTimerWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("Timer"), Qt::CaseInsensitive))
        s_providerTimerWarnings.append(message);
    if (s_previousProviderHandler)
        s_previousProviderHandler(type, context, message);
}

} // namespace

// The first user may be a worker without an event loop: the check must still
// run on the main thread, and stopping it from there must work.
TEST_F(Provider, ThePeriodicCheckRunsOnTheMainThreadWhoeverAskedFirst)
{
    s_providerTimerWarnings.clear();
    s_previousProviderHandler = qInstallMessageHandler(collectProviderTimerWarnings);
    std::shared_ptr<DisplaysProvider> fromWorker;
    std::thread([&] { fromWorker = DisplaysProvider::create(); }).join();
    ASSERT_TRUE(fromWorker);
    vktest::spinEventLoop(50);
    EXPECT_FALSE(fromWorker->asleep());
    fromWorker->goingToSleep();
    EXPECT_TRUE(fromWorker->asleep());
    fromWorker->wakingUp();
    vktest::spinEventLoop(50);
    fromWorker->cleanUp();
    vktest::spinEventLoop(50);
    qInstallMessageHandler(s_previousProviderHandler);
    EXPECT_TRUE(s_providerTimerWarnings.isEmpty()) << s_providerTimerWarnings.join(QStringLiteral("; ")).toStdString();
}

TEST_F(Provider, ThePeriodicCheckRefreshesOnlyOnAChange)
{
    ListChanges changes(provider);
    // The online count matches what the last refresh saw: no refresh, however often it runs.
    for (int i = 0; i < 3; ++i)
        provider->checkCaptureState();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(Provider, SleepStopsTheCheckAndWakeRestartsIt)
{
    EXPECT_FALSE(provider->asleep());
    provider->goingToSleep();
    EXPECT_TRUE(provider->asleep());
    provider->wakingUp();
    EXPECT_FALSE(provider->asleep());
    provider->cleanUp();
    EXPECT_TRUE(provider->asleep());
}

TEST_F(Provider, CaptureMonitoringWatchesOneDisplay)
{
    EXPECT_FALSE(provider->monitoringDisplay());
    EXPECT_FALSE(provider->captured());
    EXPECT_TRUE(provider->monitorMainDisplayForCapture());
    EXPECT_EQ(provider->displayBeingMonitored(), mainID);
    EXPECT_FALSE(provider->monitorDisplayIDForCapture(mainID)); // even the same display
    EXPECT_FALSE(provider->captured()); // no client can hold an X display
    EXPECT_EQ(provider->capturedRect(), QRectF());
    EXPECT_EQ(provider->allScreensFrameOrCapturedArea(), QRectF(0, 0, 1920, 1080));
    provider->stopMonitoringForCapturedDisplay();
    EXPECT_FALSE(provider->monitorDisplayForCapture(nullptr));
    const DisplayRecord noID;
    EXPECT_FALSE(provider->monitorDisplayForCapture(&noID));
    const DisplayRecord record = provider->metadataForAllConnectedDisplays().front();
    EXPECT_TRUE(provider->monitorDisplayForCapture(&record));
}

TEST_F(Provider, ScreenChangesResetTheCacheWithChangeNotices)
{
    VK_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty(), "xrandr");
    std::atomic<int> notices {0};
    plat::ObservationToken token = provider->observe(QStringLiteral("monitoredDisplays"), plat::ObservingOption::New,
                                                     [&](const plat::KeyValueChange &) { ++notices; });
    const auto run = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("xrandr"), arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(run({QStringLiteral("--setmonitor"), QStringLiteral("vkdp-left"),
                     QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")}));
    ASSERT_TRUE(run({QStringLiteral("--setmonitor"), QStringLiteral("vkdp-right"),
                     QStringLiteral("960/254x600/158+960+0"), QStringLiteral("none")}));
    const bool two = vktest::waitUntil([&] { return provider->displayCount() == 2 && notices > 0; }, 10000);
    const QList<DisplayRecord> records = provider->metadataForAllConnectedDisplays();
    const QList<QVariantMap> cards = provider->graphicsCardsByRenderID();
    const QList<DisplayRecord> onRenderer = provider->activeDisplaysOnRenderer(renderer.rendererID);
    const QRectF desktop = provider->allScreensFrame();
    const QList<QVariantMap> list = provider->displaysByDisplayID();
    run({QStringLiteral("--delmonitor"), QStringLiteral("vkdp-right")});
    run({QStringLiteral("--delmonitor"), QStringLiteral("vkdp-left")});
    EXPECT_TRUE(vktest::waitUntil([&] { return provider->displayCount() == 1; }, 10000));

    ASSERT_TRUE(two);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].value(kDPFrame).toRectF(), QRectF(960, 480, 960, 600));
    EXPECT_EQ(cards.size(), 1); // one renderer drives both
    EXPECT_EQ(onRenderer.size(), 2);
    EXPECT_EQ(desktop, QRectF(0, 0, 1920, 1080));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].value(QStringLiteral("name")).toString(), QStringLiteral("Display 2, 960 x 600"));
}

TEST(DisplaysProviderShared, OneProviderForTheProcess)
{
    VK_REQUIRE_DISPLAY();
    const std::shared_ptr<DisplaysProvider> shared = DisplaysProvider::defaultProvider();
    ASSERT_TRUE(shared);
    EXPECT_EQ(DisplaysProvider::defaultProvider(), shared);
    EXPECT_EQ(shared->displayCount(), 1u);
}

// --- Screens and backing conversion --------------------------------------------

namespace {

plat::ScreenPtr madeUpScreen(QRectF frame, double scale)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->displayID = 42;
    screen->frame = frame;
    screen->visibleFrame = frame;
    screen->backingScaleFactor = scale;
    return screen;
}

struct BackingCase
{
    QRectF frame;
    double scale;
    QRectF points;
    QRectF pixels;
};

} // namespace

TEST(DisplaysProviderConversions, RectanglesToAndFromBackingPixels)
{
    const BackingCase cases[] = {
        {{100, 0, 800, 600}, 2.0, {110, 10, 50, 40}, {120, 20, 100, 80}},
        {{0, 0, 1920, 1080}, 1.0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{-1280, 56, 1280, 1024}, 2.0, {-1270, 66, 10, 10}, {-1260, 76, 20, 20}},
        {{0, 0, 1440, 900}, 1.5, {100, 100, 200, 100}, {150, 150, 300, 150}},
    };
    for (const BackingCase &c : cases) {
        const plat::ScreenPtr screen = madeUpScreen(c.frame, c.scale);
        EXPECT_EQ(DisplaysProvider::convertRectToBacking(c.points, screen), c.pixels) << c.scale;
        EXPECT_EQ(DisplaysProvider::convertRectFromBacking(c.pixels, screen), c.points) << c.scale;
    }
    EXPECT_EQ(DisplaysProvider::convertRectToBacking(QRectF(1, 2, 3, 4), nullptr), QRectF());
}

TEST(DisplaysProviderConversions, ScaleFactorsAndPoints)
{
    const plat::ScreenPtr retina = madeUpScreen(QRectF(100, 0, 800, 600), 2.0);
    EXPECT_EQ(DisplaysProvider::scaleFactorForScreen(retina), 2.0f);
    EXPECT_TRUE(DisplaysProvider::screenIsScaled(retina));
    EXPECT_EQ(DisplaysProvider::convertPointToBacking(QPointF(110, 10), retina), QPointF(220, 20)); // no origin shift
    EXPECT_EQ(DisplaysProvider::scaleFactorForScreen(nullptr), 0.0f);
    EXPECT_TRUE(DisplaysProvider::screenIsScaled(nullptr));
    EXPECT_EQ(DisplaysProvider::convertPointToBacking(QPointF(5, 5), nullptr), QPointF(0, 0));
    EXPECT_EQ(DisplaysProvider::convertRectToBackingUsingScaleFactor(2.0f, QRectF(1, 2, 3, 4)), QRectF(2, 4, 6, 8));
    EXPECT_EQ(DisplaysProvider::convertRectFromBackingUsingScaleFactor(2.0f, QRectF(2, 4, 6, 8)), QRectF(1, 2, 3, 4));
    EXPECT_EQ(DisplaysProvider::displayBoundsForScreen(nullptr), QRectF());
}

struct PointCase
{
    QPointF point;
    bool onScreen;
};

TEST(DisplaysProviderScreens, PointsRectanglesAndScreensOfTheServer)
{
    VK_REQUIRE_DISPLAY();
    const std::uint32_t mainID = plat::ScreenList::shared().current()->mainDisplayID();
    const PointCase cases[] = {
        {{0, 0}, true}, {{1919.5, 1079.5}, true}, {{1920, 10}, false}, {{10, 1080}, false}, {{-1, 10}, false},
    };
    for (const PointCase &c : cases)
        EXPECT_EQ(DisplaysProvider::displayIDForNSPoint(c.point), c.onScreen ? mainID : 0u)
            << c.point.x() << "," << c.point.y();
    EXPECT_EQ(DisplaysProvider::displayIDForNSRect(QRectF(1900, 1000, 100, 100)), mainID);
    EXPECT_EQ(DisplaysProvider::displayIDForNSRect(QRectF(-100, -100, 50, 50)), 0u);
    EXPECT_EQ(DisplaysProvider::displayBounds(mainID), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(DisplaysProvider::displayBoundsInPixels(mainID), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(DisplaysProvider::scaleFactorForDisplay(mainID), 1.0f);
    EXPECT_EQ(DisplaysProvider::convertRectToBacking(QRectF(10, 10, 20, 20)), QRectF(10, 10, 20, 20));
    // An origin over no screen converts to the zero rectangle.
    EXPECT_EQ(DisplaysProvider::convertRectToBacking(QRectF(1920, 10, 20, 20)), QRectF());
    EXPECT_EQ(DisplaysProvider::convertFromBackingRectToScreenRect(QRectF(10, 10, 20, 20)), QRectF(10, 10, 20, 20));

    // The first failed lookup of the process waits once for a screen to appear.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DisplaysProvider::screenForDisplayID(mainID + 1), nullptr);
    EXPECT_GE(timer.elapsed(), 240);
    EXPECT_EQ(DisplaysProvider::screenForDisplayID(mainID)->displayID, mainID);
}
