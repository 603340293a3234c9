// Preroll groups with scripted players: all finish, a player that never gets
// ready, one that becomes ready later, one that goes away, cancelling before
// and during the wait.
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollPlayer.h"

#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ScriptedPrerollRegistration : public plat::ObservationToken::Registration
{
public:
    explicit ScriptedPrerollRegistration(std::function<void()> changed)
        : m_changed(std::move(changed))
    {}
    void cancel() override
    {
        std::lock_guard lock(m_mutex);
        m_changed = nullptr;
    }
    bool isActive() const override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_changed);
    }
    void fire()
    {
        std::lock_guard lock(m_mutex);
        if (m_changed)
            m_changed();
    }

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_changed;
};

// A player whose readiness and preroll outcome the test sets.
class ScriptedPrerollPlayer : public PrerollPlayer
{
public:
    enum class Outcome { FinishAtOnce, FinishFromAnotherThread, WaitForCancel };

    // A player made with `announces` false gives an empty token from
    // observeStatusAndRate(), as the media players do.
    ScriptedPrerollPlayer(std::int64_t status, Outcome outcome, bool announces = true)
        : m_status(status)
        , m_outcome(outcome)
        , m_announces(announces)
    {}
    ~ScriptedPrerollPlayer() override
    {
        if (m_finisher.joinable())
            m_finisher.join();
    }

    std::int64_t status() const override { return m_status.load(); }
    float rate() const override { return m_rate.load(); }
    plat::ErrorPtr error() const override { return nullptr; }
    void prerollAtRate(float rate, PrerollCompletion completion) override
    {
        EXPECT_EQ(rate, 1.0f);
        ++prerollCalls;
        switch (m_outcome) {
        case Outcome::FinishAtOnce: completion(true); break;
        case Outcome::FinishFromAnotherThread:
            m_finisher = std::thread([completion] {
                std::this_thread::sleep_for(20ms);
                completion(true);
            });
            break;
        case Outcome::WaitForCancel: {
            std::lock_guard lock(m_mutex);
            m_pending = std::move(completion);
            break;
        }
        }
    }
    void cancelPendingPrerolls() override
    {
        ++cancelCalls;
        PrerollCompletion pending;
        {
            std::lock_guard lock(m_mutex);
            pending = std::move(m_pending);
            m_pending = nullptr;
        }
        if (pending)
            pending(false);
    }
    plat::ObservationToken observeStatusAndRate(std::function<void()> changed) override
    {
        if (!m_announces)
            return {};
        auto registration = std::make_shared<ScriptedPrerollRegistration>(std::move(changed));
        {
            std::lock_guard lock(m_mutex);
            m_registrations.push_back(registration);
        }
        return plat::ObservationToken(registration);
    }
    QString description() const override { return QStringLiteral("scripted"); }

    void becomeReady()
    {
        m_status.store(PlayerAdditions::kPlayerStatusReadyToPlay);
        announce();
    }

    void setRate(float rate)
    {
        m_rate.store(rate);
        announce();
    }

    std::atomic<int> prerollCalls {0};
    std::atomic<int> cancelCalls {0};

private:
    void announce()
    {
        std::vector<std::shared_ptr<ScriptedPrerollRegistration>> registrations;
        {
            std::lock_guard lock(m_mutex);
            registrations = m_registrations;
        }
        for (const auto &registration : registrations)
            registration->fire();
    }

    std::atomic<std::int64_t> m_status;
    std::atomic<float> m_rate {0.0f};
    const Outcome m_outcome;
    const bool m_announces;
    std::mutex m_mutex;
    PrerollCompletion m_pending;
    std::vector<std::shared_ptr<ScriptedPrerollRegistration>> m_registrations;
    std::thread m_finisher;
};

std::shared_ptr<ScriptedPrerollPlayer> readyPrerollPlayer(ScriptedPrerollPlayer::Outcome outcome)
{
    return std::make_shared<ScriptedPrerollPlayer>(PlayerAdditions::kPlayerStatusReadyToPlay, outcome);
}

bool waitForPrerollCondition(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

} // namespace

TEST(PrerollGroupTest, EmptyGroupWaitsTheFullTimeOut)
{
    auto group = PrerollGroup::create();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->waitForPrerolls(0.3f));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms);
    EXPECT_EQ(group->numberOfPrerollsToComplete(), 0);
}

TEST(PrerollGroupTest, PlayersThatFinishMakeTheWaitSucceed)
{
    auto group = PrerollGroup::create();
    std::vector<std::shared_ptr<ScriptedPrerollPlayer>> players = {
        readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::FinishAtOnce),
        readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::FinishFromAnotherThread),
        readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::FinishFromAnotherThread),
    };
    for (const auto &player : players)
        group->queuePreroll(player);
    ASSERT_EQ(group->items().size(), 3u);
    EXPECT_EQ(group->items()[0]->index(), 1);
    EXPECT_EQ(group->items()[2]->index(), 3);
    EXPECT_TRUE(group->items()[0]->description().startsWith(QStringLiteral("<PrerollItem: player=scripted, atTime=")));
    EXPECT_TRUE(group->items()[0]->description().endsWith(QStringLiteral(", index=1>")));
    for (const auto &player : players)
        EXPECT_EQ(player->prerollCalls.load(), 0) << "nothing runs before the wait";

    EXPECT_TRUE(group->waitForPrerolls(10.0f));
    EXPECT_EQ(group->numberOfPrerollsToComplete(), 3);
    EXPECT_EQ(group->numberOfPlayersCompleted(), 3);
    EXPECT_EQ(group->numberOfPrerollsFinished(), 3);
    EXPECT_FALSE(group->cancelled());
    EXPECT_GT(group->elapsedTime(), 0.0);
    for (const auto &player : players)
        EXPECT_EQ(player->prerollCalls.load(), 1);
}

TEST(PrerollGroupTest, PlayerBecomingReadyLaterIsPrerolledAtOnce)
{
    auto group = PrerollGroup::create();
    auto player = std::make_shared<ScriptedPrerollPlayer>(PlayerAdditions::kPlayerStatusUnknown,
                                                          ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    group->queuePreroll(player);
    std::thread readier([player] {
        std::this_thread::sleep_for(200ms);
        player->becomeReady();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(group->waitForPrerolls(10.0f));
    // Woken by the status change, not by a poll or the readiness bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    readier.join();
    EXPECT_EQ(group->numberOfPrerollsFinished(), 1);
}

TEST(PrerollGroupTest, PlayerNeverReadyIsGivenUpAfterTheBound)
{
    auto group = PrerollGroup::create();
    auto stuck = std::make_shared<ScriptedPrerollPlayer>(PlayerAdditions::kPlayerStatusUnknown,
                                                         ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    const auto ready = readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    group->queuePreroll(stuck);
    group->queuePreroll(ready);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->waitForPrerolls(3.0f));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms);
    EXPECT_EQ(group->numberOfPlayersCompleted(), 1);
    ASSERT_TRUE(waitForPrerollCondition([&] { return group->numberOfPlayersCompleted() == 2; }, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4900ms);
    EXPECT_EQ(group->numberOfPrerollsFinished(), 1);
    EXPECT_EQ(stuck->prerollCalls.load(), 0);
}

// A player still playing when the preroll starts is prerolled once it
// stops: woken by its announcement, or, for a player that announces nothing
// (the media players), found stopped when the item looks again.
TEST(PrerollGroupTest, APlayerThatStopsPlayingIsPrerolledWhetherItAnnouncesOrNot)
{
    for (const bool announces : {true, false}) {
        SCOPED_TRACE(announces ? "announces" : "announces nothing");
        auto group = PrerollGroup::create();
        auto player = std::make_shared<ScriptedPrerollPlayer>(PlayerAdditions::kPlayerStatusReadyToPlay,
                                                              ScriptedPrerollPlayer::Outcome::FinishAtOnce, announces);
        player->setRate(1.0f);
        group->queuePreroll(player);
        std::thread stopper([&] {
            std::this_thread::sleep_for(300ms);
            player->setRate(0.0f);
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(group->waitForPrerolls(10.0f));
        // Well before the readiness bound of 5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        stopper.join();
        EXPECT_EQ(player->prerollCalls.load(), 1);
        EXPECT_EQ(group->numberOfPrerollsFinished(), 1);
    }
}

// The time-out's reason says what was awaited: ready to play, at rate 0.
TEST(PrerollGroupTest, TheNotReadyReasonNamesTheStatusAndTheRate)
{
    ScriptedPrerollPlayer playing(PlayerAdditions::kPlayerStatusReadyToPlay,
                                  ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    playing.setRate(1.0f);
    EXPECT_EQ(PrerollItem::notReadyReason(&playing),
              QStringLiteral("Unable to preroll, the player remains at state AVPlayerStatusReadyToPlay at rate 1, "
                             "expecting AVPlayerStatusReadyToPlay at rate 0. It's error is: (null)"));
    ScriptedPrerollPlayer unknown(PlayerAdditions::kPlayerStatusUnknown, ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    EXPECT_EQ(PrerollItem::notReadyReason(&unknown),
              QStringLiteral("Unable to preroll, the player remains at state AVPlayerStatusUnknown at rate 0, "
                             "expecting AVPlayerStatusReadyToPlay at rate 0. It's error is: (null)"));
}

TEST(PrerollGroupTest, VanishedPlayerCompletesWithoutFinishing)
{
    auto group = PrerollGroup::create();
    auto player = readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    group->queuePreroll(player);
    player.reset();
    EXPECT_TRUE(group->waitForPrerolls(10.0f));
    EXPECT_EQ(group->numberOfPlayersCompleted(), 1);
    EXPECT_EQ(group->numberOfPrerollsFinished(), 0);
}

TEST(PrerollGroupTest, CancellingDuringTheWaitEndsItAtOnce)
{
    auto group = PrerollGroup::create();
    auto first = readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::WaitForCancel);
    auto second = readyPrerollPlayer(ScriptedPrerollPlayer::Outcome::WaitForCancel);
    group->queuePreroll(first);
    group->queuePreroll(second);
    std::thread canceller([&] {
        waitForPrerollCondition([&] { return first->prerollCalls.load() == 1 && second->prerollCalls.load() == 1; },
                                20s);
        group->cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->waitForPrerolls(30.0f));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    canceller.join();
    EXPECT_TRUE(group->cancelled());
    EXPECT_EQ(first->cancelCalls.load(), 1);
    EXPECT_EQ(second->cancelCalls.load(), 1);
    // The cancelled prerolls still report, as not finished.
    EXPECT_EQ(group->numberOfPlayersCompleted(), 2);
    EXPECT_EQ(group->numberOfPrerollsFinished(), 0);
}

TEST(PrerollGroupTest, CancellingBeforeTheWaitReturnsAtOnce)
{
    auto group = PrerollGroup::create();
    auto stuck = std::make_shared<ScriptedPrerollPlayer>(PlayerAdditions::kPlayerStatusUnknown,
                                                         ScriptedPrerollPlayer::Outcome::FinishAtOnce);
    group->queuePreroll(stuck);
    group->cancel();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->waitForPrerolls(30.0f));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // The cancelled item reports without waiting out the readiness bound.
    ASSERT_TRUE(waitForPrerollCondition([&] { return group->numberOfPlayersCompleted() == 1; }, 2s));
    EXPECT_EQ(stuck->prerollCalls.load(), 0);
    EXPECT_EQ(stuck->cancelCalls.load(), 1);
}
