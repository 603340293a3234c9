#include "QLXSharedModern/Buffers/BufferMonitorItem.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

std::shared_ptr<BufferMonitorItem> BufferMonitorItem::monitorItem(const plat::SampleBuffer *buffer,
                                                                  const QVariant &refCon, Handler handler)
{
    auto item = std::make_shared<BufferMonitorItem>();
    item->m_sampleBuffer = buffer;
    item->m_refCon = refCon;
    item->m_handler = std::move(handler);
    return item;
}

std::shared_ptr<BufferMonitorItem> BufferMonitorItem::monitorItem(const plat::SampleBuffer *buffer,
                                                                  std::uint64_t uIntRefCon, UIntHandler handler)
{
    auto item = std::make_shared<BufferMonitorItem>();
    item->m_sampleBuffer = buffer;
    item->m_uIntRefCon = uIntRefCon;
    item->m_uIntHandler = std::move(handler);
    return item;
}

void BufferMonitorItem::callHandler() const
{
    if (m_uIntHandler)
        m_uIntHandler(m_sampleBuffer, m_uIntRefCon);
    if (m_handler)
        m_handler(m_sampleBuffer, refCon());
    if (!m_uIntHandler && !m_handler)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Handler for %@ called - but not handler block specified",
               description());
}

QString BufferMonitorItem::description() const
{
    return plat::format("Monitor Item for CMSB: 0x%llx, refCon: %@",
                        std::uint64_t(reinterpret_cast<std::uintptr_t>(m_sampleBuffer)), refCon());
}

bool BufferMonitorItem::matchesBufferWithReference(std::uint64_t address) const
{
    return address == std::uint64_t(reinterpret_cast<std::uintptr_t>(m_sampleBuffer));
}

QVariant BufferMonitorItem::refCon() const
{
    std::lock_guard lock(m_mutex);
    return m_refCon;
}

void BufferMonitorItem::setRefCon(const QVariant &refCon)
{
    std::lock_guard lock(m_mutex);
    m_refCon = refCon;
}
