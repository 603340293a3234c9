#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"

#include "QLXSharedEditing/Source/OSG/OSGOpenGLSlave.h"

#include <algorithm>

OSGOpenGLContextMaster::~OSGOpenGLContextMaster() = default;

void OSGOpenGLContextMaster::registerOSGOpenGLSlave(const std::shared_ptr<OSGOpenGLSlave> &slave)
{
    if (!slave)
        return;
    std::lock_guard lock(m_slavesMutex);
    std::erase_if(m_slaves, [](const std::weak_ptr<OSGOpenGLSlave> &entry) { return entry.expired(); });
    const bool known = std::any_of(m_slaves.begin(), m_slaves.end(),
                                   [&](const std::weak_ptr<OSGOpenGLSlave> &entry) { return entry.lock() == slave; });
    if (!known)
        m_slaves.push_back(slave);
}

void OSGOpenGLContextMaster::deregisterOSGOpenGLSlave(const OSGOpenGLSlave *slave)
{
    std::lock_guard lock(m_slavesMutex);
    std::erase_if(m_slaves, [slave](const std::weak_ptr<OSGOpenGLSlave> &entry) {
        const std::shared_ptr<OSGOpenGLSlave> living = entry.lock();
        return !living || living.get() == slave;
    });
}

std::size_t OSGOpenGLContextMaster::numberOfOSGOpenGLSlaves() const
{
    std::lock_guard lock(m_slavesMutex);
    return static_cast<std::size_t>(
        std::count_if(m_slaves.begin(), m_slaves.end(), [](const auto &entry) { return !entry.expired(); }));
}

void OSGOpenGLContextMaster::tellSlavesContextIsBeingReleased()
{
    std::vector<std::shared_ptr<OSGOpenGLSlave>> living;
    {
        std::lock_guard lock(m_slavesMutex);
        for (const auto &entry : m_slaves)
            if (auto slave = entry.lock())
                living.push_back(std::move(slave));
    }
    for (const auto &slave : living)
        slave->openGLContextMasterIsBeingReleased(*this);
}

void OSGOpenGLContextMaster::deregisterAllOSGOpenGLSlaves()
{
    std::lock_guard lock(m_slavesMutex);
    m_slaves.clear();
}
