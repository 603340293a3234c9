#include "QLXSharedModern/Buffers/BufferMonitor.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/NotificationCenter.h"

const QString BufferMonitor::kSerializerName = QStringLiteral("com.quillobrantex.qlxavf.bufferMonitor");

std::shared_ptr<BufferMonitor> BufferMonitor::create()
{
    auto monitor = std::make_shared<BufferMonitor>(ConstructionKey());
    std::weak_ptr<BufferMonitor> weakMonitor = monitor;
    monitor->m_observation = plat::NotificationCenter::defaultCenter().addObserver(
        kCustomAllocatorIsDeallocating, nullptr, [weakMonitor](const plat::Notification &notification) {
            if (const auto strongMonitor = weakMonitor.lock())
                strongMonitor->sampleBufferDeallocating(notification);
        });
    return monitor;
}

BufferMonitor::BufferMonitor(ConstructionKey)
    : m_serializer(Serializer::serializerWithQueueName(kSerializerName))
{}

BufferMonitor::~BufferMonitor() { cleanUp(); }

void BufferMonitor::cleanUp()
{
    m_observation.cancel();
    notifyAllBuffersDoneAndForgetThem();
}

void BufferMonitor::addItem(const BufferMonitorItemPtr &item)
{
    m_serializer->serialize([this, item] {
        std::lock_guard lock(m_listMutex);
        m_buffersInCompression.append(item);
    });
}

void BufferMonitor::monitorSampleBuffer(const plat::SampleBuffer *buffer, std::uint64_t uIntRefCon,
                                        BufferMonitorItem::UIntHandler handler)
{
    addItem(BufferMonitorItem::monitorItem(buffer, uIntRefCon, std::move(handler)));
}

void BufferMonitor::monitorSampleBuffer(const plat::SampleBuffer *buffer, const QVariant &refCon,
                                        BufferMonitorItem::Handler handler)
{
    addItem(BufferMonitorItem::monitorItem(buffer, refCon, std::move(handler)));
}

void BufferMonitor::stopMonitoringBuffer(const plat::SampleBuffer *buffer)
{
    // The block keeps the monitor alive until it has run.
    m_serializer->async([self = shared_from_this(), buffer] {
        std::lock_guard lock(self->m_listMutex);
        self->m_buffersInCompression.removeIf(
            [buffer](const BufferMonitorItemPtr &item) { return item->sampleBuffer() == buffer; });
    });
}

void BufferMonitor::notifyAllBuffersDoneAndForgetThem()
{
    m_serializer->serialize([this] {
        QList<BufferMonitorItemPtr> items;
        {
            std::lock_guard lock(m_listMutex);
            items.swap(m_buffersInCompression);
        }
        for (const BufferMonitorItemPtr &item : items)
            item->callHandler();
    });
}

void BufferMonitor::sampleBufferDeallocating(const plat::Notification &notification)
{
    const QVariant object = notification.object().value();
    if (!plat::metaTypeIsInteger(object.typeId()))
        return;
    const std::uint64_t address = object.toULongLong();
    m_serializer->serialize([this, address] {
        BufferMonitorItemPtr found;
        {
            std::lock_guard lock(m_listMutex);
            for (qsizetype i = 0; i < m_buffersInCompression.size(); ++i) {
                if (m_buffersInCompression[i]->matchesBufferWithReference(address)) {
                    found = m_buffersInCompression.takeAt(i);
                    break;
                }
            }
        }
        if (found)
            found->callHandler();
        else
            QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                         "Buffer 0x%llx was deallocated, but didn't find a matching waiting buffer", address);
    });
}

QList<BufferMonitorItemPtr> BufferMonitor::buffersInCompression() const
{
    std::lock_guard lock(m_listMutex);
    return m_buffersInCompression;
}

void BufferMonitor::setBuffersInCompression(const QList<BufferMonitorItemPtr> &items)
{
    m_serializer->serialize([this, items] {
        std::lock_guard lock(m_listMutex);
        m_buffersInCompression = items;
    });
}

CountingAllocator &BufferMonitor::countingDefaultAllocator() { return CountingAllocator::shared(); }
