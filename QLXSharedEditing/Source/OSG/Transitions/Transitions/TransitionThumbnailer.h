#pragma once
// The pictures with which a list of transition kinds shows one entry of
// TransitionFactory::discreteTransitions(): a still image and frames of a
// short preview movie at any point of the transition. Both are resources
// named after the entry ("uniqueType" when it has one, else "type"):
// "<name>.mov" and "<name>.png" in the library's "TransitionPreviews"
// folder. Frames are at most 512 x 307.3 pixels and are cached per tenth of
// the transition (the first request within a tenth decides its frame); a
// frame that cannot be made is logged and answered null, and nothing is
// cached for it.
//
// Threads: made and asked on the main thread; the movie is opened on a
// global queue and the asset-ready block is called on the main queue.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"

#include <QtGui/QImage>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <map>
#include <memory>

class QLXSHAREDEDITING_EXPORT TransitionThumbnailer : public std::enable_shared_from_this<TransitionThumbnailer>
{
public:
    using AssetReady = std::function<void(const std::shared_ptr<const plat::MediaAsset> &asset)>;

    // The library's folder of preview movies and stills.
    static QString defaultPreviewFolder();
    // Null when the entry has no "type". The block (may be empty) is called
    // once on the main queue after the preview movie was opened (or failed
    // to open); never without a preview movie.
    static std::shared_ptr<TransitionThumbnailer> thumbnailerWith(
        const QVariantMap &entry, AssetReady assetReady = nullptr,
        const QString &previewFolder = defaultPreviewFolder());

    const QString &transitionType() const { return m_transitionType; }
    const QVariantMap &transitionViewDictionary() const { return m_transitionViewDictionary; }
    // A new asset of the preview movie on every call; null without one.
    std::shared_ptr<const plat::MediaAsset> asset() const;
    QString moviePath() const;
    // The still image; null without one.
    QImage image() const;
    // The preview frame at a time within the transition (0..1); null when it
    // cannot be made.
    QImage imageAtUniformTime(float time);
    // The cache key of a time: its tenth, truncated (0.57 -> 0.5, 0.99 -> 0.9).
    static double cacheKeyForTime(double time);

private:
    QString m_transitionType;
    QVariantMap m_transitionViewDictionary;
    QString m_previewFolder;
    std::unique_ptr<plat::ImageGenerator> m_generator;
    std::shared_ptr<const plat::MediaAsset> m_generatorAsset;
    std::map<int, QImage> m_cache; // by tenths (0..10)
};
