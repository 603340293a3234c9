#pragma once
// The holder of an OpenGL context that scene items and view controllers
// keep their OpenGL resources in (the scene's host view); items are handed
// their master when they are made and register with it as slaves.
//
// Threads: the slave list is guarded by its own mutex; slaves are told
// outside it (a slave may deregister while being told).
#include "QLXSharedEditingExport.h"

#include <memory>
#include <mutex>
#include <vector>

class OSGOpenGLSlave;

class QLXSHAREDEDITING_EXPORT OSGOpenGLContextMaster
{
public:
    virtual ~OSGOpenGLContextMaster();

    // Slaves are held weakly; registering one twice keeps one entry.
    virtual void registerOSGOpenGLSlave(const std::shared_ptr<OSGOpenGLSlave> &slave);
    virtual void deregisterOSGOpenGLSlave(const OSGOpenGLSlave *slave);
    std::size_t numberOfOSGOpenGLSlaves() const;
    // Tells every living slave that the context is going away.
    void tellSlavesContextIsBeingReleased();
    // Forgets every slave (the master is being cleaned up).
    void deregisterAllOSGOpenGLSlaves();

private:
    mutable std::mutex m_slavesMutex;
    std::vector<std::weak_ptr<OSGOpenGLSlave>> m_slaves;
};
