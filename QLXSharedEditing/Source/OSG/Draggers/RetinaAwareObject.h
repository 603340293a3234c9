#pragma once
// Handle draggers that show pictures: told when the window's screen scale
// changes, they rebuild their pictures for it and answer whether anything
// changed.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Draggers/OSGConfig.h"

class QLXSHAREDEDITING_EXPORT RetinaAwareObject
{
public:
    virtual ~RetinaAwareObject();
    virtual bool updateGeometryForCurrentScreen(float backingScale, _handleType type) = 0;
};
