#pragma once
// A holder of OpenGL resources in a context master's context (scene items,
// the view controller): told before that context goes away, so it can drop
// what lives there and make it again in the next context.
#include "QLXSharedEditingExport.h"

class OSGOpenGLContextMaster;

class QLXSHAREDEDITING_EXPORT OSGOpenGLSlave
{
public:
    virtual ~OSGOpenGLSlave();
    virtual void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &master) = 0;
};
