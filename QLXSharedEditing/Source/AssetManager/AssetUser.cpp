#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"

AssetUser::~AssetUser() = default;

void AssetUser::assetResolverCouldNotResolve(const std::shared_ptr<Asset> &, const plat::ErrorPtr &) {}
