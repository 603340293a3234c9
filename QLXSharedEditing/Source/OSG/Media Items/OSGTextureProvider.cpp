#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextureProvider.h"

OSGTextureProvider::~OSGTextureProvider() = default;
