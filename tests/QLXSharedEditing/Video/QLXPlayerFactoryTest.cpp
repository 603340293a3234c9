// The player pool over segments of real movies: players given back are
// reused by a compatible segment, freed at once with the flag or after five
// seconds on an injected clock, never handed out twice (also from several
// threads at once), and the segments without video give no player or the
// exceptions of their kind. Players are counting stand-ins made by the
// pool's maker; one case uses the real segment video player.
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Video/InertPlayer.h"
#include "tests/support/FFmpegCommand.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

// Counts what the pool tells it; compatible with segments of the same asset.
class CountingPlayer : public InertPlayer, public NotificationTarget
{
public:
    explicit CountingPlayer(const std::shared_ptr<BasicSegment> &owner)
        : InertPlayer(owner)
    {}
    void playerBeingReturnedToPool() override { ++returned; }
    void freeResourcesAfterItemRemovedFromOSGGraph() override { ++freed; }
    void finishedEncoding(bool) override { ++finished; }
    bool isCompatibleWith(const std::shared_ptr<BasicSegment> &segment) const override
    {
        const auto mine = std::dynamic_pointer_cast<AssetSegment>(bound.lock());
        const auto theirs = std::dynamic_pointer_cast<AssetSegment>(segment);
        return mine && theirs && mine->asset() == theirs->asset();
    }
    std::shared_ptr<BasicSegment> replaceExistingSegmentWith(const std::shared_ptr<BasicSegment> &segment) override
    {
        ++replaced;
        return InertPlayer::replaceExistingSegmentWith(segment);
    }

    std::atomic<int> returned {0}, freed {0}, finished {0}, replaced {0};
};

class QLXPlayerFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"one.mp4", "two.mp4"}) {
            const QString path = project.inAssets(QString::fromLatin1(name));
            const auto clip = numberedclip::make(scratch, QString::fromLatin1(name), "30", 1.0);
            ASSERT_TRUE(clip.video && QFile::copy(clip.path, path));
            assets.push_back(project.manager->loadAndWaitForAsset(path));
            ASSERT_TRUE(assets.back() && assets.back()->avasset());
        }
        pool.setClock([this] { return clock.load(); });
        pool.setPlayerMaker([this](const std::shared_ptr<BasicSegment> &owner, const plat::MediaAssetTrackPtr &track,
                                   plat::ErrorPtr *) -> AVFPlayerPtr {
            EXPECT_TRUE(track && track->isVideo());
            ++made;
            return std::make_shared<CountingPlayer>(owner);
        });
    }
    std::shared_ptr<AssetSegment> segmentOf(int asset)
    {
        // Players hold their segments weakly: the test keeps them.
        kept.push_back(AssetSegment::segmentWithAsset(assets[asset]));
        return kept.back();
    }
    static CountingPlayer &counting(const AVFPlayerPtr &player) { return dynamic_cast<CountingPlayer &>(*player); }

    QTemporaryDir scratch;
    assetfixtures::ProjectFolder project;
    std::vector<AssetPtr> assets;
    std::vector<std::shared_ptr<AssetSegment>> kept;
    QLXPlayerFactory pool;
    std::atomic<double> clock {1000.0};
    std::atomic<int> made {0};
};

} // namespace

TEST_F(QLXPlayerFactoryTest, AGivenBackPlayerServesTheNextCompatibleSegmentUntilItExpires)
{
    const auto first = segmentOf(0);
    const AVFPlayerPtr player = pool.playerForSegment(first);
    ASSERT_TRUE(player);
    EXPECT_EQ(pool.findInUsePlayerInCacheFor(first), player);
    // A second compatible segment gets a new player: the first is in use.
    const auto second = segmentOf(0);
    const AVFPlayerPtr other = pool.playerForSegment(second);
    EXPECT_NE(other, player);
    EXPECT_EQ(made.load(), 2);

    pool.returnPlayerToFactory(player, false);
    EXPECT_EQ(counting(player).returned.load(), 1);
    EXPECT_EQ(pool.findAvailablePlayerInCacheFor(first), player);
    EXPECT_EQ(pool.findAvailablePlayerInCacheFor(segmentOf(1)), nullptr) << "another movie is not compatible";
    // Reused and switched to the asking segment.
    const auto third = segmentOf(0);
    EXPECT_EQ(pool.playerForSegment(third), player);
    EXPECT_EQ(made.load(), 2);
    EXPECT_EQ(player->segment(), third);
    EXPECT_TRUE(pool.availablePlayers().empty());

    // Given back again: kept at exactly 5 s, freed once older.
    pool.returnPlayerToFactory(player, false);
    clock = clock + 5.0;
    pool.checkAndExpireUnusedPlayers();
    EXPECT_EQ(pool.availablePlayers().size(), 1u);
    EXPECT_EQ(counting(player).freed.load(), 0);
    clock = clock + 0.01;
    pool.checkAndExpireUnusedPlayers();
    EXPECT_TRUE(pool.availablePlayers().empty());
    EXPECT_EQ(counting(player).freed.load(), 1);
    EXPECT_EQ(pool.findAvailablePlayerInCacheFor(first), nullptr);
    EXPECT_EQ(pool.inUsePlayers().size(), 1u) << "the other player stays in use";
}

TEST_F(QLXPlayerFactoryTest, ExpiryAtOnceForAllSegmentsAndFinishedEncoding)
{
    const AVFPlayerPtr a = pool.playerForSegment(segmentOf(0));
    const AVFPlayerPtr b = pool.playerForSegment(segmentOf(0));
    const AVFPlayerPtr c = pool.playerForSegment(segmentOf(1));
    pool.returnPlayerToFactory(nullptr, true); // nothing
    pool.returnPlayerToFactory(a, true);
    EXPECT_EQ(counting(a).freed.load(), 1);
    EXPECT_EQ(pool.findAvailablePlayerInCacheFor(segmentOf(0)), nullptr) << "freed at once";
    pool.finishedEncodingOnAllPlayers();
    EXPECT_EQ(counting(b).finished.load() + counting(c).finished.load(), 2);

    pool.returnPlayerToFactory(b, false);
    pool.returnPlayerToFactory(c, false);
    // One segment of each movie: at most one player each.
    const AVFPlayerPtr d = pool.playerForSegment(segmentOf(0));
    pool.returnPlayerToFactory(d, false);
    ASSERT_EQ(pool.availablePlayers().size(), 2u) << "b was reused for d";
    pool.expireAllPlayersFor({segmentOf(0)});
    EXPECT_EQ(pool.availablePlayers().size(), 1u);
    EXPECT_EQ(pool.findAvailablePlayerInCacheFor(segmentOf(1)), c);
}

TEST_F(QLXPlayerFactoryTest, SegmentsWithoutVideo)
{
    // A text segment has no track: no player and no error.
    plat::ErrorPtr error;
    EXPECT_FALSE(
        pool.playerForSegment(TextSegment::textSegmentWithString(QStringLiteral("words"), QFont(), MediaTime::zero(),
                                                                 MediaTime::makeWithSeconds(1, 600)),
                              &error));
    EXPECT_FALSE(error);
    EXPECT_THROW(
        {
            try {
                pool.constructSegmentPlayerFromTrack(assets[0]->avasset()->tracks().front(), nullptr);
            } catch (const plat::Exception &e) {
                EXPECT_EQ(e.name(), QStringLiteral("NoSegment"));
                throw;
            }
        },
        plat::Exception);
    // A movie of sound alone.
    const QString path = project.inAssets(QStringLiteral("tone.wav"));
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", path}));
    const AssetPtr sound = project.manager->loadAndWaitForAsset(path);
    ASSERT_TRUE(sound && sound->avasset());
    bool raised = false;
    try {
        pool.playerForSegment(AssetSegment::segmentWithAsset(sound));
    } catch (const plat::Exception &e) {
        raised = true;
        EXPECT_TRUE(e.name() == QStringLiteral("NoVideoTrack") || e.name() == QStringLiteral("NotVisualTrack"))
            << e.name().toStdString();
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(made.load(), 0);
}

TEST_F(QLXPlayerFactoryTest, OneAvailablePlayerGoesToOneOfManyCallersAtOnce)
{
    const AVFPlayerPtr shared = pool.playerForSegment(segmentOf(0));
    pool.returnPlayerToFactory(shared, false);
    std::vector<std::shared_ptr<AssetSegment>> askers;
    for (int i = 0; i < 6; ++i)
        askers.push_back(segmentOf(0));
    std::vector<AVFPlayerPtr> got(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = pool.playerForSegment(askers[i]); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(std::count(got.begin(), got.end(), shared), 1);
    EXPECT_EQ(made.load(), 1 + 5);
    EXPECT_EQ(pool.inUsePlayers().size(), 6u);
}

TEST_F(QLXPlayerFactoryTest, TheRealSegmentPlayerIsMadeForAMovieSegment)
{
    QLXPlayerFactory real;
    const auto segment = segmentOf(1);
    const AVFPlayerPtr player = real.playerForSegment(segment);
    ASSERT_TRUE(std::dynamic_pointer_cast<AVOutputPlayer>(player));
    EXPECT_EQ(player->trackDimensions(), QSizeF(160, 32));
    EXPECT_EQ(real.inUsePlayers().size(), 1u);
    real.returnPlayerToFactory(player, true);
    EXPECT_TRUE(real.availablePlayers().empty());
}
