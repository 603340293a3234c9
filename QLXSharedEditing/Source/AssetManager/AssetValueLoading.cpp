#include "QLXSharedEditing/Source/AssetManager/AssetValueLoading.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

const QString AssetValueLoading::kDurationKey = QStringLiteral("duration");
const QString AssetValueLoading::kNaturalSizeKey = QStringLiteral("naturalSize");
const QString AssetValueLoading::kTracksKey = QStringLiteral("tracks");

bool AssetValueLoading::defaultProbe(const Asset &asset, const QString &key, plat::ErrorPtr *error)
{
    const plat::MediaAssetPtr movie = asset.avasset();
    if (!movie)
        return ErrorDomain::setError(error, "The media of %@ is not open", asset.URL()), false;
    if (key == kDurationKey) {
        if (!movie->duration().isNumeric())
            return ErrorDomain::setError(error, "The duration of %@ cannot be read", asset.URL()), false;
        return true;
    }
    if (key == kNaturalSizeKey) {
        for (const plat::MediaAssetTrackPtr &track : movie->tracks()) {
            if (track->isVideo() && track->naturalSize().isEmpty())
                return ErrorDomain::setError(error, "The picture size of %@ cannot be read", asset.URL()), false;
        }
        return true;
    }
    // The tracks were read when the movie was opened.
    return true;
}

void AssetValueLoading::load(const std::shared_ptr<Asset> &asset, const QStringList &keys, const Probe &probe,
                             const plat::DispatchQueuePtr &queue, Finished finished)
{
    {
        std::lock_guard lock(m_mutex);
        for (const QString &key : keys)
            m_states[key] = KeyState {Status::Loading, nullptr};
    }
    const std::weak_ptr<AssetValueLoading> weakSelf = weak_from_this();
    const std::weak_ptr<Asset> weakAsset = asset;
    queue->async([weakSelf, weakAsset, keys, probe, finished = std::move(finished)] {
        bool allLoaded = true;
        for (const QString &key : keys) {
            const std::shared_ptr<Asset> strongAsset = weakAsset.lock();
            const std::shared_ptr<AssetValueLoading> self = weakSelf.lock();
            if (!strongAsset || !self)
                return;
            plat::ErrorPtr error;
            const bool loaded = probe(*strongAsset, key, &error);
            if (!loaded && !error)
                ErrorDomain::setError(&error, "The value %@ of %@ cannot be loaded", key, strongAsset->URL());
            allLoaded = allLoaded && loaded;
            std::lock_guard lock(self->m_mutex);
            self->m_states[key] = KeyState {loaded ? Status::Loaded : Status::Failed, loaded ? nullptr : error};
        }
        if (finished)
            finished(allLoaded);
    });
}

AssetValueLoading::Status AssetValueLoading::statusOfValueForKey(const QString &key, plat::ErrorPtr *error) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.constFind(key);
    if (it == m_states.constEnd())
        return Status::Unknown;
    if (it->status == Status::Failed && error)
        *error = it->error;
    return it->status;
}
