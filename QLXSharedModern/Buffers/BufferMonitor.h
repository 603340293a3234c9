#pragma once
// Tells a caller when a sample buffer it handed on has really been freed.
// Sample buffers to be watched are made with the counting allocator
// (CountingAllocator::shared().make<plat::SampleBuffer>(...)); the monitor
// keeps the buffers it waits for in order and, when the allocator announces
// the free of one, calls the first matching item's handler and forgets it.
//
// Threads: the list changes only on the monitor's serializer
// "com.quillobrantex.qlxavf.bufferMonitor": adding and notifying all wait for
// it, stopping does not. Announcements arrive on the main queue after the
// memory is gone (only the address is passed); handlers run on the
// serializer's queue.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Buffers/BufferMonitorItem.h"
#include "QLXSharedModern/Buffers/CountingAllocator.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <cstdint>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT BufferMonitor : public std::enable_shared_from_this<BufferMonitor>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kSerializerName; // "com.quillobrantex.qlxavf.bufferMonitor"

    // A monitor observing the allocator's announcements.
    static std::shared_ptr<BufferMonitor> create();
    explicit BufferMonitor(ConstructionKey);
    ~BufferMonitor();
    BufferMonitor(const BufferMonitor &) = delete;
    BufferMonitor &operator=(const BufferMonitor &) = delete;

    // Stops observing, calls every waiting handler in order and forgets them.
    void cleanUp();

    void monitorSampleBuffer(const plat::SampleBuffer *buffer, std::uint64_t uIntRefCon,
                             BufferMonitorItem::UIntHandler handler);
    void monitorSampleBuffer(const plat::SampleBuffer *buffer, const QVariant &refCon,
                             BufferMonitorItem::Handler handler);
    // Forgets every item of the buffer without calling it (asynchronously).
    void stopMonitoringBuffer(const plat::SampleBuffer *buffer);
    // Calls every item's handler in list order, then empties the list.
    void notifyAllBuffersDoneAndForgetThem();
    // Handles one announcement (object: the freed object's address as a number).
    void sampleBufferDeallocating(const plat::Notification &notification);

    QList<BufferMonitorItemPtr> buffersInCompression() const;
    void setBuffersInCompression(const QList<BufferMonitorItemPtr> &items);
    const SerializerPtr &serializer() const { return m_serializer; }

    static CountingAllocator &countingDefaultAllocator();

private:
    void addItem(const BufferMonitorItemPtr &item);

    const SerializerPtr m_serializer;
    plat::ObservationToken m_observation;

    mutable std::mutex m_listMutex;
    // Changed only on the serializer; the mutex makes the accessors safe.
    QList<BufferMonitorItemPtr> m_buffersInCompression;
};
