#pragma once
// What a segment that holds an asset offers to asset resolution: the asset it
// holds (a proxy after decoding), and the swap to the loaded asset.
//
// Threads: resolution calls these on the asset manager's serial queue (group
// resolution) or on the resolving thread; implementations guard their own
// state.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <memory>

class Asset;

class QLXSHAREDEDITING_EXPORT AssetUser
{
public:
    virtual ~AssetUser();

    // Points the user at the loaded asset and re-reads what it derives from
    // it; its answer is resolution's answer for this user.
    virtual bool replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error = nullptr) = 0;
    // Re-reads the user's track references after a change of asset.
    virtual bool resolveAssetReferences(plat::ErrorPtr *error = nullptr) = 0;
    virtual std::shared_ptr<Asset> asset() const = 0;
    virtual void setAsset(const std::shared_ptr<Asset> &asset) = 0;
    // Told when the resolver has no location for the user's asset.
    virtual void assetResolverCouldNotResolve(const std::shared_ptr<Asset> &asset, const plat::ErrorPtr &error);
};
