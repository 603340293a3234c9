#include "QLXSharedEditing/Source/OSG/OSGRenderer.h"

OSGRenderer::~OSGRenderer() = default;
