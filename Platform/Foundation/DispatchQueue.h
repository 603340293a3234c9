#pragma once
// Queues of blocks: the way work moves between threads in this system.
//
//  * Serial queues (createSerial) run their blocks one at a time in the order
//    they were submitted. Each has a worker thread of its own, started when
//    work arrives and ended after it has been idle for a few seconds, so an
//    idle queue costs no thread.
//  * Global queues (global) are concurrent: their blocks run in parallel on
//    a thread pool per priority.
//  * The main queue (main) runs its blocks on the main thread, from the Qt
//    main event loop; a QCoreApplication must exist.
//
// sync() runs the block on the calling thread once the queue has reached it
// (for a serial queue: after every block submitted before it, and with no
// other block of the queue running); on the main queue it runs on the main
// thread while the caller waits. An exception thrown by a sync block reaches
// the caller. sync() on a queue that the calling thread is already running a
// block of (also through nested sync calls, and from a main-queue block run
// for a thread waiting in sync) could never return: it throws UsageError
// ("DispatchDeadlock") instead, as does sync() on the main queue from the
// main thread. Callers that want to re-enter in place test isCurrent() first.
//
// An exception thrown by an async block is caught, written to stderr with the
// queue's label, and the queue goes on with its next block.
//
// Lifetime: a queue is shared (std::shared_ptr). Every pending block, delayed
// block and timer source keeps its queue alive, so every block submitted
// runs; the queue is destroyed once the last reference and the last pending
// block are gone, and its idle worker thread then ends.
//
// Blocks are std::function<void()>; they are destroyed on the thread that
// ran them.
//
// Threads: every member may be called from any thread. Nested locks inside
// the runtime, outer first: a timer source's or a thread pool's mutex, then
// the timer scheduler's; the main queue's receiver mutex, then its block
// list's. Every other lock of the runtime is taken alone, and
// none is held while a block or handler runs.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

class DispatchSerialCorePrivate;
class DispatchThreadPoolPrivate;

class PLAT_FOUNDATION_EXPORT DispatchQueue : public std::enable_shared_from_this<DispatchQueue>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Block = std::function<void()>;

    enum class Kind { Serial, Concurrent, Main };

    // Priorities of the global queues. Low and Background run on threads
    // with a raised nice value (+5, +10); High has a pool of its own so its
    // blocks never wait behind default-priority work.
    enum class Priority { High, Default, Low, Background };

    // A programming error in the use of the dispatch runtime, with the call
    // stack where it was found. name() is one of "DispatchDeadlock",
    // "DispatchNullBlock", "DispatchOverResume", "DispatchUnbalancedLeave",
    // "DispatchNegativeCount", "DispatchNoApplication",
    // "DispatchMainLoopGone"; what() is "<name>: <reason>".
    class PLAT_FOUNDATION_EXPORT UsageError : public Exception
    {
    public:
        UsageError(const QString &name, const QString &reason);
    };

    // A new serial queue labelled `label` (reverse-DNS by convention).
    static std::shared_ptr<DispatchQueue> createSerial(const QString &label);
    // The queue of the main thread; its label is "main".
    static std::shared_ptr<DispatchQueue> main();
    // The global concurrent queue of a priority; labels "global.high",
    // "global.default", "global.low", "global.background".
    static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);

    // The queue whose block the calling thread is running: the innermost one
    // when blocks of several queues are nested through sync(). The main
    // thread outside any other queue's block counts as running the main
    // queue. nullptr on threads that run no queue's block.
    static std::shared_ptr<DispatchQueue> current();
    // The label of current(), or an empty text where current() is nullptr.
    // Meant for log lines.
    static QString currentQueueLabel();
    // Whether the caller runs on the thread of the QCoreApplication.
    static bool isMainThread();

    // The value stored under `key` by setSpecific() on current(), or nullptr.
    // Keys are compared by address.
    static std::shared_ptr<void> currentSpecific(const void *key);

    DispatchQueue(ConstructionKey, QString label, Kind kind, Priority priority);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue &) = delete;
    DispatchQueue &operator=(const DispatchQueue &) = delete;

    const QString &label() const noexcept { return m_label; }
    Kind kind() const noexcept { return m_kind; }
    // Whether current() is this queue.
    bool isCurrent() const;

    // Queues the block and returns at once.
    void async(Block block);
    // Runs the block as described above and returns when it has run.
    void sync(const Block &block);
    // Queues the block `delay` from now (at once for a delay of 0 or less).
    void after(std::chrono::nanoseconds delay, Block block);
    // Queues the block when the host clock reaches `deadline`.
    void asyncAt(HostClock::Ticks deadline, Block block);

    // Values attached to this queue under a key (the key's address is the
    // identity), readable through currentSpecific() from its blocks. A null
    // value removes the key.
    void setSpecific(const void *key, std::shared_ptr<void> value);
    std::shared_ptr<void> specific(const void *key) const;

private:
    static std::shared_ptr<DispatchQueue> makeGlobal(Priority priority);
    void requireBlock(const Block &block) const;
    void syncSerial(const Block &block);
    void syncConcurrent(const Block &block);
    [[noreturn]] void throwDeadlock() const;

    const QString m_label;
    const Kind m_kind;
    const Priority m_priority;
    // Serial queues only; shared with the worker thread.
    std::shared_ptr<DispatchSerialCorePrivate> m_serial;
    // Global queues only; the pool lives as long as the process.
    DispatchThreadPoolPrivate *m_pool = nullptr;

    mutable std::mutex m_specificsMutex;
    // Guarded by m_specificsMutex.
    std::vector<std::pair<const void *, std::shared_ptr<void>>> m_specifics;
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

} // namespace plat
