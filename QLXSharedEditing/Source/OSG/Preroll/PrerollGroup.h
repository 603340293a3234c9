#pragma once
// A preroll of several players at once: one item per player, all run in
// parallel once the caller waits, and a wait with a time-out until every
// player has reported. A group serves one preroll and is not reused.
//
// Threads: queuePreroll() and waitForPrerolls() are called by the one thread
// that owns the preroll (never the main thread: the wait blocks). Items run
// on the global queue and report from their own threads or the player's
// completion thread; cancel() may come from any thread. The counters, flags
// and item list are guarded by m_mutex, a leaf lock: no player, logger or
// handler is called while it is held.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class PrerollGroup;
class PrerollPlayer;

class QLXSHAREDEDITING_EXPORT PrerollItem : public std::enable_shared_from_this<PrerollItem>
{
public:
    using CompletionHandler = std::function<void(bool finished)>;

    // Readiness is awaited this long at most.
    static constexpr double kReadyTimeoutSeconds = 5.0;
    // A player that does not announce its status and rate is looked at this
    // often while the item waits.
    static constexpr double kReadyPollSeconds = 0.05;

    static std::shared_ptr<PrerollItem> itemWithPlayer(const std::shared_ptr<PrerollPlayer> &player,
                                                       const std::shared_ptr<PrerollGroup> &group, int index);
    static std::shared_ptr<PrerollItem> itemWithPlayer(const std::shared_ptr<PrerollPlayer> &player,
                                                       const plat::MediaTime &atTime,
                                                       const std::shared_ptr<PrerollGroup> &group, int index);
    PrerollItem(const std::shared_ptr<PrerollPlayer> &player, const plat::MediaTime &atTime,
                const std::shared_ptr<PrerollGroup> &group, int index);
    PrerollItem(const PrerollItem &) = delete;
    PrerollItem &operator=(const PrerollItem &) = delete;

    // Waits for the player to be ready and paused, then prerolls it at rate
    // 1.0; reports exactly once (not finished on every failure).
    void main();
    // Cancels the item and the player's pending prerolls.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    std::shared_ptr<PrerollPlayer> player() const { return m_player.lock(); }
    plat::MediaTime atTime() const { return m_atTime; }
    int index() const { return m_index; }
    // "<PrerollItem: player=..., atTime=..., index=1>"
    QString description() const;
    // What a wait that ran out reports: the player's status and rate against
    // the awaited ones (ready to play, at rate 0), and the player's error.
    static QString notReadyReason(const PrerollPlayer *player);

private:
    // Calls the group's completion once, whatever calls it first.
    void report(bool finished);
    void wake();

    const std::weak_ptr<PrerollPlayer> m_player;
    const plat::MediaTime m_atTime;
    const std::weak_ptr<PrerollGroup> m_group;
    const int m_index;
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_reported {false};

    std::mutex m_waitMutex; // leaf; only around the wake-up generation
    std::condition_variable m_waitChanged;
    std::uint64_t m_waitGeneration = 0; // guarded by m_waitMutex
};

using PrerollItemPtr = std::shared_ptr<PrerollItem>;

class QLXSHAREDEDITING_EXPORT PrerollGroup : public std::enable_shared_from_this<PrerollGroup>
{
public:
    static std::shared_ptr<PrerollGroup> create();
    PrerollGroup();
    ~PrerollGroup();
    PrerollGroup(const PrerollGroup &) = delete;
    PrerollGroup &operator=(const PrerollGroup &) = delete;

    // Adds one item for the player (its index counts from 1); nothing runs
    // before waitForPrerolls().
    void queuePreroll(const std::shared_ptr<PrerollPlayer> &player);
    // Starts the items and waits up to the time-out for all of them; true
    // when every item completed in time and the group was not cancelled.
    bool waitForPrerolls(float timeoutSeconds);
    // Called through an item's completion handler.
    void prerollItemCompleted(const PrerollItem &item, bool finished);
    // Cancels the group and its items and wakes a waiter at once.
    void cancel();

    // Seconds since the first item was queued (0 before).
    double elapsedTime() const;
    int numberOfPrerollsToComplete() const;
    int numberOfPlayersCompleted() const;
    int numberOfPrerollsFinished() const;
    bool cancelled() const;
    std::vector<PrerollItemPtr> items() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_signalledChanged;
    // Guarded by m_mutex.
    bool m_signalled = false;
    bool m_cancelled = false;
    bool m_started = false;
    int m_numberOfPrerollsToComplete = 0;
    int m_numberOfPlayersCompleted = 0;
    int m_numberOfPrerollsFinished = 0;
    bool m_hasStartTime = false;
    plat::HostClock::Ticks m_prerollStartTime = 0;
    std::vector<PrerollItemPtr> m_items;
};

using PrerollGroupPtr = std::shared_ptr<PrerollGroup>;
