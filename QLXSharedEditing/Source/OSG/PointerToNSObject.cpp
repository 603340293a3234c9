#include "QLXSharedEditing/Source/OSG/PointerToNSObject.h"

PointerToNSObject::~PointerToNSObject() { m_object.reset(); }
