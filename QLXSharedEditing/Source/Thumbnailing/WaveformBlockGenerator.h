#pragma once
// Reads one audio track of an asset and reduces it to waveform blocks: one
// peak (the largest absolute sample over all channels) per 50 frames, 1000
// peaks per full block, the last block closed with what it has. A peak's
// frames may span the reader's buffers: the count and the peak carry over, so
// the blocks do not depend on the buffer size.
//
// Threads: one generator is used by one thread (the waveform cache's
// operation); it holds no locks.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTime.h"

#include <functional>
#include <memory>

class Asset;
namespace plat {
class WaveformSampleReader;
}

class QLXSHAREDEDITING_EXPORT WaveformBlockGenerator
{
public:
    // (generator, block or null, last) -> go on.
    using BlockCallback =
        std::function<bool(WaveformBlockGenerator &generator, const WaveformImageBlockPtr &block, bool last)>;

    static constexpr int kDefaultWidthOfBlocksInPixels = 1000;
    static constexpr int kSamplesPerPixel = 50;

    // A generator ready to read the track, or null with *error set.
    static std::unique_ptr<WaveformBlockGenerator> readerWithAsset(const std::shared_ptr<Asset> &asset,
                                                                   const plat::MediaAssetTrackPtr &track,
                                                                   plat::ErrorPtr *error = nullptr);
    ~WaveformBlockGenerator();
    WaveformBlockGenerator(const WaveformBlockGenerator &) = delete;
    WaveformBlockGenerator &operator=(const WaveformBlockGenerator &) = delete;

    int widthOfBlocksInPixels() const { return m_widthOfBlocksInPixels; }
    void setWidthOfBlocksInPixels(int width) { m_widthOfBlocksInPixels = std::max(1, width); }
    int numberOfSamplesPerPixel() const { return m_numberOfSamplesPerPixel; }
    int channelCount() const { return m_channelCount; }
    double maximumSampleRate() const { return m_maximumSampleRate; }
    const plat::MediaTime &duration() const { return m_duration; }
    // Frames per buffer the reader delivers (8192 unless set).
    void setFramesPerBuffer(int frames);

    // Reads the whole track, calling back with each finished block and once
    // more at the end (last set, with the closing partial block or null).
    // True when every sample was read; false when reading could not start
    // or failed (with *error: the blocks given miss the rest) or the
    // callback stopped it.
    bool createImageBlocks(const BlockCallback &callback, plat::ErrorPtr *error = nullptr);

private:
    WaveformBlockGenerator();

    std::weak_ptr<Asset> m_asset;
    plat::MediaAssetTrackPtr m_track;
    std::unique_ptr<plat::WaveformSampleReader> m_reader;
    int m_widthOfBlocksInPixels = kDefaultWidthOfBlocksInPixels;
    int m_numberOfSamplesPerPixel = 0;
    int m_channelCount = 1;
    double m_maximumSampleRate = 0.0;
    plat::MediaTime m_duration = plat::MediaTime::zero();
};
