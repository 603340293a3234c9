#include "QLXSharedEditing/Source/OSG/OSGOpenGLSlave.h"

OSGOpenGLSlave::~OSGOpenGLSlave() = default;
