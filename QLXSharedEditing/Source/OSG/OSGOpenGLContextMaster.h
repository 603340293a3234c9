#pragma once
// The holder of an OpenGL context that scene items and view controllers
// keep their OpenGL resources in (the scene's host view); items are handed
// their master when they are made.
#include "QLXSharedEditingExport.h"

class QLXSHAREDEDITING_EXPORT OSGOpenGLContextMaster
{
public:
    virtual ~OSGOpenGLContextMaster();
};
