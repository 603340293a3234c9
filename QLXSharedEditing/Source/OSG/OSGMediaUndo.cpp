#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"

OSGMediaUndo::~OSGMediaUndo() = default;
