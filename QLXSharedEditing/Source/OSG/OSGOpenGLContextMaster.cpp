#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"

OSGOpenGLContextMaster::~OSGOpenGLContextMaster() = default;
OSGOpenGLSlave::~OSGOpenGLSlave() = default;
