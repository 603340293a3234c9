#pragma once
// A named serial queue that guards state kept off the main thread, plus the
// ways of getting back to the main thread.
//
// serialize() is re-entrant: called from a block already running on this
// serializer's queue it runs the new block in place, at once, instead of
// waiting for itself. Only the serializer's own queue is recognised: a block
// running on serializer A that waits synchronously on serializer B, while a
// block of B waits on A, can never finish (the dispatch runtime reports the
// simplest such case with a "DispatchDeadlock" exception); two serializers
// must never wait for each other.
//
// The queue is marked with the serializer's name object (the object, not its
// text): a block running on the queue finds that very object under one
// process-wide key, so recognising the own queue costs one look-up and no
// text comparison.
//
// Threads: every member may be called from any thread. The queue and the name
// are guarded by the serializer's own mutex; blocks run without it held.
// Blocks queued through asyncAfter() keep the serializer alive until they have
// run; every queued block keeps the queue alive.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Foundation/SerializerWrapper.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>

class QLXSHARED_EXPORT Serializer : public SerializerWrapper, public std::enable_shared_from_this<Serializer>
{
public:
    // Makes the serial queue labelled `queueName`. A serializer always has a
    // name: an empty or null name throws plat::Exception named "NoQueueName"
    // with the reason "Serializer now requires a queue name". (There is no
    // constructor without a name.)
    explicit Serializer(const QString &queueName);
    ~Serializer() override;
    Serializer(const Serializer &) = delete;
    Serializer &operator=(const Serializer &) = delete;

    // A new serializer of the class T (a Serializer or one derived from it).
    template <typename T = Serializer> static std::shared_ptr<T> serializerWithQueueName(const QString &queueName)
    {
        return std::make_shared<T>(queueName);
    }

    // The serial queue, for callers that dispatch on it directly; the same as
    // serializationQueue().
    plat::DispatchQueuePtr queue() const;

    // Whether the caller runs a block of this serializer's queue (the
    // innermost one, when blocks of several queues are nested).
    bool isRunningOnSerializersQueue() const;

    // With no queue (see setSerializationQueue) each of these does nothing.
    // On this serializer's queue: runs the block at once on the calling
    // thread. Elsewhere: runs it on the queue and returns after it has run;
    // an exception thrown by the block reaches the caller.
    void serialize(const Block &block) override;
    void async(Block block) override;
    // Delays of more than 0 s pass through the low-priority global queue,
    // which sets the deadline (so the delay counts from when that queue runs
    // the step); at the deadline the block is queued behind whatever is on
    // the serializer's queue then. 0 or less queues it at once.
    void asyncAfter(double delaySeconds, Block block) override;

    // The host time `seconds` from now; the nanoseconds are formed in single
    // precision and truncated (negative seconds give an earlier time, never
    // before 0).
    static plat::HostClock::Ticks dispatchTimeForSeconds(float seconds);

    // Main-thread entries; an empty block is ignored by each.
    // Queues the block on the main queue `seconds` from now; a delay of more
    // than 0 s passes through the low-priority global queue, which sets the
    // deadline; otherwise the block is queued at once.
    static void asyncDelayedOnMainAfter(float seconds, Block block);
    // Always queues the block on the main queue, also from the main thread.
    static void asyncOnMain(Block block);
    // Whether the caller runs on the main thread.
    static bool isMainQueue();
    // On the main thread runs the block at once; elsewhere queues it there.
    static void dispatchOnMainIfRequired(Block block);
    // On the main thread runs the block at once; elsewhere runs it on the
    // main thread and returns after it has run.
    static void dispatchSyncOnMainIfRequired(const Block &block);

    plat::DispatchQueuePtr serializationQueue() const;
    // Replaces the queue (null: no queue, every entry does nothing). The new
    // queue is marked with this serializer's name so that serialize()
    // recognises it; the old one is unmarked.
    void setSerializationQueue(plat::DispatchQueuePtr queue);
    QString queueName() const;
    // Renames the serializer and marks its queue with the new name object.
    // An empty name throws "NoQueueName" as the constructor does.
    void setQueueName(const QString &queueName);

private:
    using NameObject = std::shared_ptr<const QString>;

    static NameObject makeNameObject(const QString &queueName);
    static void markQueue(const plat::DispatchQueuePtr &queue, const NameObject &name);
    static void unmarkQueue(const plat::DispatchQueuePtr &queue, const NameObject &name);

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    NameObject m_queueName;
    plat::DispatchQueuePtr m_serializationQueue;
};

using SerializerPtr = std::shared_ptr<Serializer>;
