#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

AssetManagerResolver::~AssetManagerResolver() = default;
