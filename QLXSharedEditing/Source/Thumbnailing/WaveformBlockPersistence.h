#pragma once
// The waveform cache folder of one audio track: blocks are
// WaveformImageBlock archives, made by WaveformBlockGenerator.
//
// Threads: as AbstractBlockPersistence (one cache operation at a time).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/AbstractBlockPersistence.h"

class QLXSHAREDEDITING_EXPORT WaveformBlockPersistence : public AbstractBlockPersistence
{
public:
    static std::shared_ptr<WaveformBlockPersistence> iteratorForTrack(
        const TrackPtr &track, const std::shared_ptr<Asset> &asset,
        const std::shared_ptr<AssetManagerResolver> &resolver, const plat::MediaTimeRange &range);
    WaveformBlockPersistence(const TrackPtr &track, const std::shared_ptr<Asset> &asset,
                             const std::shared_ptr<AssetManagerResolver> &resolver, const plat::MediaTimeRange &range);
    ~WaveformBlockPersistence() override;

    int widthOfBlocksInPixels() const { return m_widthOfBlocksInPixels; }
    void setWidthOfBlocksInPixels(int width) { m_widthOfBlocksInPixels = width; }
    // Frames per buffer the generator reads (8192 unless set).
    void setFramesPerBuffer(int frames) { m_framesPerBuffer = frames; }

    bool isImageBlockValid(const ThumbnailImageBlockPtr &block) const override;
    bool generateBlocksCallingForEach(const PerBlockCallback &callback, plat::ErrorPtr *error) override;
    bool useWaveformFolder() const override { return true; }

protected:
    QStringList blockArchiveClasses() const override;

private:
    int m_widthOfBlocksInPixels = 1000;
    int m_framesPerBuffer = 8192;
};
