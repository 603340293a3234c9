#pragma once
// The holder of an OpenGL context that scene items and view controllers
// keep their OpenGL resources in (the scene's host view); items are handed
// their master when they are made. Slaves register with it and are told
// before its context goes away (with that context still current).
#include "QLXSharedEditingExport.h"

#include <memory>

class OSGOpenGLContextMaster;

class QLXSHAREDEDITING_EXPORT OSGOpenGLSlave
{
public:
    virtual ~OSGOpenGLSlave();
    virtual void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster *master) = 0;
};

class QLXSHAREDEDITING_EXPORT OSGOpenGLContextMaster
{
public:
    virtual ~OSGOpenGLContextMaster();
    // Slaves are held weakly; registering one twice keeps one entry.
    virtual void registerOSGOpenGLSlave(const std::shared_ptr<OSGOpenGLSlave> &) {}
    virtual void deregisterOSGOpenGLSlave(const OSGOpenGLSlave *) {}
};
