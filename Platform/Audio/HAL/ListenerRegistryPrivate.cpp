#include "Platform/Audio/HAL/ListenerRegistryPrivate.h"

#include <algorithm>

namespace plat::audio::detail {

ListenerRegistryPrivate::ListenerRegistryPrivate()
    : m_procQueue(DispatchQueue::createSerial(QStringLiteral("plat.audio.hardware.notifications")))
{}

HardwareStatus ListenerRegistryPrivate::addBlock(AudioObjectId object, const PropertyAddress &address,
                                                 const DispatchQueuePtr &queue, const PropertyListenerBlockPtr &block)
{
    if (!queue || !block || !*block)
        return kHardwareIllegalOperationError;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Registration &r : m_registrations) {
        if (r.object == object && r.address == address && r.queue == queue && r.block == block)
            return kHardwareIllegalOperationError;
    }
    m_registrations.push_back(
        Registration {object, address, queue, block, nullptr, nullptr, std::make_shared<std::atomic<bool>>(true)});
    return kHardwareNoError;
}

HardwareStatus ListenerRegistryPrivate::removeBlock(AudioObjectId object, const PropertyAddress &address,
                                                    const DispatchQueuePtr &queue,
                                                    const PropertyListenerBlockPtr &block)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration &r) {
        return r.object == object && r.address == address && r.queue == queue && r.block && r.block == block;
    });
    if (found == m_registrations.end())
        return kHardwareIllegalOperationError;
    found->active->store(false);
    m_registrations.erase(found);
    return kHardwareNoError;
}

HardwareStatus ListenerRegistryPrivate::addProc(AudioObjectId object, const PropertyAddress &address,
                                                PropertyListenerProc proc, void *clientData)
{
    if (!proc)
        return kHardwareIllegalOperationError;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Registration &r : m_registrations) {
        if (r.object == object && r.address == address && r.proc == proc && r.clientData == clientData)
            return kHardwareIllegalOperationError;
    }
    m_registrations.push_back(Registration {object, address, m_procQueue, nullptr, proc, clientData,
                                            std::make_shared<std::atomic<bool>>(true)});
    return kHardwareNoError;
}

HardwareStatus ListenerRegistryPrivate::removeProc(AudioObjectId object, const PropertyAddress &address,
                                                   PropertyListenerProc proc, void *clientData)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration &r) {
        return r.object == object && r.address == address && r.proc && r.proc == proc && r.clientData == clientData;
    });
    if (found == m_registrations.end())
        return kHardwareIllegalOperationError;
    found->active->store(false);
    m_registrations.erase(found);
    return kHardwareNoError;
}

void ListenerRegistryPrivate::queueCall(const Registration &registration, std::vector<PropertyAddress> addresses) const
{
    const auto active = registration.active;
    if (registration.block) {
        registration.queue->async([active, block = registration.block, addresses = std::move(addresses)] {
            if (active->load())
                (*block)(quint32(addresses.size()), addresses.data());
        });
        return;
    }
    registration.queue->async([active, proc = registration.proc, clientData = registration.clientData,
                               object = registration.object, addresses = std::move(addresses)] {
        if (active->load())
            proc(object, quint32(addresses.size()), addresses.data(), clientData);
    });
}

void ListenerRegistryPrivate::deliver(const std::vector<ChangeBatch> &batches)
{
    std::vector<std::pair<Registration, std::vector<PropertyAddress>>> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const ChangeBatch &batch : batches) {
            for (const Registration &r : m_registrations) {
                if (r.object != batch.object)
                    continue;
                std::vector<PropertyAddress> matching;
                for (const PropertyAddress &address : batch.addresses) {
                    if (addressMatches(r.address, address))
                        matching.push_back(address);
                }
                if (!matching.empty())
                    calls.emplace_back(r, std::move(matching));
            }
        }
    }
    for (auto &call : calls)
        queueCall(call.first, std::move(call.second));
}

} // namespace plat::audio::detail
