#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockPersistence.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockGenerator.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "QLXShared/Source/Logging/QLXLog.h"

std::shared_ptr<WaveformBlockPersistence> WaveformBlockPersistence::iteratorForTrack(
    const TrackPtr &track, const std::shared_ptr<Asset> &asset, const std::shared_ptr<AssetManagerResolver> &resolver,
    const plat::MediaTimeRange &range)
{
    return std::make_shared<WaveformBlockPersistence>(track, asset, resolver, range);
}

WaveformBlockPersistence::WaveformBlockPersistence(const TrackPtr &track, const std::shared_ptr<Asset> &asset,
                                                   const std::shared_ptr<AssetManagerResolver> &resolver,
                                                   const plat::MediaTimeRange &range)
    : AbstractBlockPersistence(track, asset, resolver, range)
{}

WaveformBlockPersistence::~WaveformBlockPersistence() = default;

bool WaveformBlockPersistence::isImageBlockValid(const ThumbnailImageBlockPtr &block) const
{
    return std::dynamic_pointer_cast<WaveformImageBlock>(block) != nullptr;
}

QStringList WaveformBlockPersistence::blockArchiveClasses() const { return {WaveformImageBlock::kArchiveClassName}; }

bool WaveformBlockPersistence::generateBlocksCallingForEach(const PerBlockCallback &callback, plat::ErrorPtr *error)
{
    const auto ownAsset = asset();
    const auto ownTrack = track();
    std::unique_ptr<WaveformBlockGenerator> generator = WaveformBlockGenerator::readerWithAsset(ownAsset, ownTrack,
                                                                                                error);
    if (!generator || (error && *error)) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                     "Couldn't create waveform generator for %@/%@, %@", ownAsset ? ownAsset->description() : QString(),
                     ownTrack ? QString::number(ownTrack->trackID()) : QString(),
                     error && *error ? (*error)->localizedDescription() : QString(QLatin1String("")));
        return false;
    }
    generator->setWidthOfBlocksInPixels(m_widthOfBlocksInPixels);
    generator->setFramesPerBuffer(m_framesPerBuffer);
    return generator->createImageBlocks([&callback](WaveformBlockGenerator &, const WaveformImageBlockPtr &block,
                                                    bool) { return block ? callback(block) : true; },
                                        error);
}
