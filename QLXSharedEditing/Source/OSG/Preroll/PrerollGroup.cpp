#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"

#include "QLXSharedEditing/Source/OSG/Preroll/PrerollPlayer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <algorithm>
#include <chrono>

PrerollPlayer::~PrerollPlayer() = default;

// ---- PrerollItem

std::shared_ptr<PrerollItem> PrerollItem::itemWithPlayer(const std::shared_ptr<PrerollPlayer> &player,
                                                         const std::shared_ptr<PrerollGroup> &group, int index)
{
    return std::make_shared<PrerollItem>(player, plat::MediaTime::invalid(), group, index);
}

std::shared_ptr<PrerollItem> PrerollItem::itemWithPlayer(const std::shared_ptr<PrerollPlayer> &player,
                                                         const plat::MediaTime &atTime,
                                                         const std::shared_ptr<PrerollGroup> &group, int index)
{
    return std::make_shared<PrerollItem>(player, atTime, group, index);
}

PrerollItem::PrerollItem(const std::shared_ptr<PrerollPlayer> &player, const plat::MediaTime &atTime,
                         const std::shared_ptr<PrerollGroup> &group, int index)
    : m_player(player)
    , m_atTime(atTime)
    , m_group(group)
    , m_index(index)
{}

QString PrerollItem::description() const
{
    const auto player = m_player.lock();
    return plat::format("<%@: ", QStringLiteral("PrerollItem"))
           + plat::format("player=%@", player ? player->description() : QStringLiteral("(null)"))
           + plat::format(", atTime=%@", StringCMTimeAdditions::niceStringForCMTime(m_atTime))
           + plat::format(", index=%i", m_index) + QStringLiteral(">");
}

void PrerollItem::report(bool finished)
{
    if (m_reported.exchange(true))
        return;
    if (auto group = m_group.lock())
        group->prerollItemCompleted(*this, finished);
}

void PrerollItem::wake()
{
    {
        std::lock_guard lock(m_waitMutex);
        ++m_waitGeneration;
    }
    m_waitChanged.notify_all();
}

namespace {

// The state a preroll waits for is "ready to play, at rate 0"; the text says
// both, since a player can be ready and still playing.
QString statusAndRateText(std::int64_t status, float rate)
{
    return plat::format("%@ at rate %g", PlayerAdditions::stringForStatus(status), double(rate));
}

} // namespace

QString PrerollItem::notReadyReason(const PrerollPlayer *player)
{
    return plat::format("Unable to preroll, the player remains at state %@, expecting %@. It's error is: %@",
                        player ? statusAndRateText(player->status(), player->rate()) : QStringLiteral("(null)"),
                        statusAndRateText(PlayerAdditions::kPlayerStatusReadyToPlay, 0.0f),
                        player && player->error() ? player->error()->localizedDescription() : QStringLiteral("(null)"));
}

void PrerollItem::main()
{
    // Ready and paused, cancelled, or the player gone; the player's getters
    // are asked without m_waitMutex held.
    auto conditionHolds = [this] {
        if (m_cancelled.load())
            return true;
        const auto player = m_player.lock();
        return !player || (player->status() == PlayerAdditions::kPlayerStatusReadyToPlay && player->rate() == 0.0f);
    };

    plat::ObservationToken observation;
    if (const auto player = m_player.lock()) {
        std::weak_ptr<PrerollItem> weakSelf = weak_from_this();
        observation = player->observeStatusAndRate([weakSelf] {
            if (auto self = weakSelf.lock())
                self->wake();
        });
    }
    // A player that cannot announce its changes is looked at again every
    // poll interval; one that announces them wakes the wait (a cancel too).
    const bool announces = bool(observation);
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](double value) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
    };
    const Clock::time_point deadline = Clock::now() + seconds(kReadyTimeoutSeconds);
    bool ready = false;
    for (;;) {
        std::uint64_t generation;
        {
            std::lock_guard lock(m_waitMutex);
            generation = m_waitGeneration;
        }
        if (conditionHolds()) {
            ready = true;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        const Clock::time_point until = announces ? deadline : std::min(deadline, now + seconds(kReadyPollSeconds));
        std::unique_lock lock(m_waitMutex);
        m_waitChanged.wait_until(lock, until, [&] { return m_waitGeneration != generation; });
    }
    observation.cancel();

    const auto player = m_player.lock();
    if (!ready) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to preroll %@, %@", description(), notReadyReason(player.get()));
        report(false);
        return;
    }
    if (player && player->rate() != 0.0f) {
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                     "Could not queue prerolling for item, it's rate never reduced to 0");
        report(false);
        return;
    }
    if (!m_cancelled.load() && !player) {
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                     "Stopped prerolling for item, since it's player was nil");
        report(false);
        return;
    }
    if (m_cancelled.load() || !player) {
        report(false);
        return;
    }
    std::weak_ptr<PrerollItem> weakSelf = weak_from_this();
    player->prerollAtRate(1.0f, [weakSelf](bool finished) {
        if (auto self = weakSelf.lock())
            self->report(finished);
    });
}

void PrerollItem::cancel()
{
    m_cancelled.store(true);
    wake();
    const auto player = m_player.lock();
    QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Cancelling prerolling for item %@",
                 player ? player->description() : QStringLiteral("(null)"));
    if (player)
        player->cancelPendingPrerolls();
}

// ---- PrerollGroup

std::shared_ptr<PrerollGroup> PrerollGroup::create() { return std::make_shared<PrerollGroup>(); }

PrerollGroup::PrerollGroup() = default;
PrerollGroup::~PrerollGroup() = default;

void PrerollGroup::queuePreroll(const std::shared_ptr<PrerollPlayer> &player)
{
    std::lock_guard lock(m_mutex);
    if (!m_hasStartTime) {
        m_hasStartTime = true;
        m_prerollStartTime = plat::HostClock::now();
    }
    ++m_numberOfPrerollsToComplete;
    m_items.push_back(PrerollItem::itemWithPlayer(player, shared_from_this(), m_numberOfPrerollsToComplete));
}

bool PrerollGroup::waitForPrerolls(float timeoutSeconds)
{
    std::vector<PrerollItemPtr> toStart;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            m_started = true;
            toStart = m_items;
        }
    }
    QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Performing %d pre roll's...",
                 static_cast<int>(items().size()));
    for (const PrerollItemPtr &item : toStart)
        plat::DispatchQueue::global()->async([item] { item->main(); });

    const float nanoseconds = timeoutSeconds * 1.0e9f;
    const auto timeout = std::chrono::nanoseconds(nanoseconds > 0 ? static_cast<std::int64_t>(nanoseconds) : 0);
    bool timedOut;
    bool wasCancelled;
    int completed;
    int queued;
    {
        std::unique_lock lock(m_mutex);
        timedOut = !m_signalledChanged.wait_for(lock, timeout, [this] { return m_signalled; });
        // One signal serves one wait, as a semaphore's count would.
        m_signalled = false;
        wasCancelled = m_cancelled;
        completed = m_numberOfPlayersCompleted;
        queued = m_numberOfPrerollsToComplete;
    }
    if (wasCancelled)
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                     "Preroll cancelled. Completed %d of %d items at the time", completed, queued);
    else
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Completed %d of %d items (timedout: %@)",
                     completed, queued, timedOut ? QStringLiteral("YES") : QStringLiteral("Nope"));
    return !wasCancelled && !timedOut;
}

void PrerollGroup::prerollItemCompleted(const PrerollItem &item, bool finished)
{
    bool signal = false;
    {
        std::lock_guard lock(m_mutex);
        if (finished)
            ++m_numberOfPrerollsFinished;
        ++m_numberOfPlayersCompleted;
        if (m_numberOfPlayersCompleted == m_numberOfPrerollsToComplete && !m_cancelled) {
            m_signalled = true;
            signal = true;
        }
    }
    if (signal) {
        m_signalledChanged.notify_all();
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagVerbose, kQLXLogAsync, "Completed all prerolls: %@",
                     item.description());
    }
}

void PrerollGroup::cancel()
{
    std::vector<PrerollItemPtr> toCancel;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        toCancel = m_items;
    }
    for (const PrerollItemPtr &item : toCancel)
        item->cancel();
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_signalledChanged.notify_all();
}

double PrerollGroup::elapsedTime() const
{
    std::lock_guard lock(m_mutex);
    if (!m_hasStartTime)
        return 0.0;
    const plat::HostClock::Ticks now = plat::HostClock::now();
    return plat::HostClock::toSeconds(now >= m_prerollStartTime ? now - m_prerollStartTime : m_prerollStartTime - now);
}

int PrerollGroup::numberOfPrerollsToComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_numberOfPrerollsToComplete;
}

int PrerollGroup::numberOfPlayersCompleted() const
{
    std::lock_guard lock(m_mutex);
    return m_numberOfPlayersCompleted;
}

int PrerollGroup::numberOfPrerollsFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_numberOfPrerollsFinished;
}

bool PrerollGroup::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::vector<PrerollItemPtr> PrerollGroup::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}
