#pragma once
// The property listeners of the hardware layer and their delivery.
//
// Threads: its own mutex (registrations); delivery queues each call on the
// listener's queue, and a call finds its registration still active or does
// nothing. No lock is held while a listener runs.
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/HAL/HardwareModelPrivate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::audio::detail {

class ListenerRegistryPrivate
{
public:
    ListenerRegistryPrivate();

    HardwareStatus addBlock(AudioObjectId object, const PropertyAddress &address, const DispatchQueuePtr &queue,
                            const PropertyListenerBlockPtr &block);
    HardwareStatus removeBlock(AudioObjectId object, const PropertyAddress &address, const DispatchQueuePtr &queue,
                               const PropertyListenerBlockPtr &block);
    HardwareStatus addProc(AudioObjectId object, const PropertyAddress &address, PropertyListenerProc proc,
                           void *clientData);
    HardwareStatus removeProc(AudioObjectId object, const PropertyAddress &address, PropertyListenerProc proc,
                              void *clientData);

    // Queues every matching listener with the addresses of its object that match it.
    void deliver(const std::vector<ChangeBatch> &batches);

private:
    struct Registration
    {
        AudioObjectId object = 0;
        PropertyAddress address;
        DispatchQueuePtr queue;
        PropertyListenerBlockPtr block;
        PropertyListenerProc proc = nullptr;
        void *clientData = nullptr;
        std::shared_ptr<std::atomic<bool>> active;
    };

    void queueCall(const Registration &registration, std::vector<PropertyAddress> addresses) const;

    std::mutex m_mutex;
    std::vector<Registration> m_registrations; // guarded by m_mutex
    DispatchQueuePtr m_procQueue;
};

} // namespace plat::audio::detail
