#pragma once
// One sample buffer the buffer monitor waits for, with the handler to call
// (and its context) when the buffer is freed. The buffer is only an address
// to match: the item does not keep it alive.
//
// Threads: made and used on the monitor's serializer queue; refCon is read and
// set under the item's own mutex.
#include "QLXSharedModernExport.h"

#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT BufferMonitorItem
{
public:
    using Handler = std::function<void(const plat::SampleBuffer *buffer, const QVariant &refCon)>;
    using UIntHandler = std::function<void(const plat::SampleBuffer *buffer, std::uint64_t refCon)>;

    static std::shared_ptr<BufferMonitorItem> monitorItem(const plat::SampleBuffer *buffer, const QVariant &refCon,
                                                          Handler handler);
    static std::shared_ptr<BufferMonitorItem> monitorItem(const plat::SampleBuffer *buffer, std::uint64_t uIntRefCon,
                                                          UIntHandler handler);

    // Calls uIntHandler, then handler, each when set; logs a warning when
    // neither is.
    void callHandler() const;
    // "Monitor Item for CMSB: 0x<address>, refCon: <refCon>"
    QString description() const;
    // Whether the address is this item's buffer.
    bool matchesBufferWithReference(std::uint64_t address) const;

    const plat::SampleBuffer *sampleBuffer() const { return m_sampleBuffer; }
    void setSampleBuffer(const plat::SampleBuffer *buffer) { m_sampleBuffer = buffer; }
    QVariant refCon() const;
    void setRefCon(const QVariant &refCon);
    const Handler &handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    std::uint64_t uIntRefCon() const { return m_uIntRefCon; }
    void setUIntRefCon(std::uint64_t refCon) { m_uIntRefCon = refCon; }
    const UIntHandler &uIntHandler() const { return m_uIntHandler; }
    void setUIntHandler(UIntHandler handler) { m_uIntHandler = std::move(handler); }

private:
    const plat::SampleBuffer *m_sampleBuffer = nullptr;
    mutable std::mutex m_mutex;
    QVariant m_refCon; // guarded by m_mutex
    Handler m_handler;
    std::uint64_t m_uIntRefCon = 0;
    UIntHandler m_uIntHandler;
};

using BufferMonitorItemPtr = std::shared_ptr<BufferMonitorItem>;
