#pragma once
// One block of a waveform strip: a run of peaks (one signed 16-bit value per
// pixel, 0 ... 32767), the stretch of the track's time they cover, and the
// block's picture (drawn on first request, 25 pixels high, white lines
// mirrored around the centre) once asked for.
//
// Threads: the peaks, the range and the picture are guarded by the block's
// m_mutex (a leaf lock; drawing happens outside it and the first finished
// picture wins), so the timeline may draw a block while the cache operation
// still hands it around.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/ThumbnailImageBlock.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <cstdint>
#include <mutex>
#include <vector>

class QLXSHAREDEDITING_EXPORT WaveformImageBlock : public ThumbnailImageBlock
{
public:
    static const QString kArchiveClassName; // "WaveformImageBlock"
    static const QString kRangeKey; // "range"
    static const QString kWidthKey; // "width"
    static const QString kSamplesKey; // "samples"
    static constexpr double kImageHeight = 25.0;

    // An empty block, as decoding makes it.
    WaveformImageBlock();
    // A block that is complete once it holds widthInPixels peaks.
    WaveformImageBlock(const plat::MediaTimeRange &range, std::size_t widthInPixels);
    ~WaveformImageBlock() override;

    bool isComplete() const;
    std::size_t widthInPixels() const;
    std::vector<std::int16_t> samples() const;
    std::size_t numberOfSamples() const;
    plat::MediaTimeRange range() const;
    QSizeF bitmapSize() const;

    void addSample(std::int16_t peak);
    void completeBlockWithRange(const plat::MediaTimeRange &range);
    // Closes the last block of a track: its width becomes its peak count.
    void completePartialBlockWithRange(const plat::MediaTimeRange &range);

    // "<start>-<end>.waveform", seconds with two decimals.
    QString filename() const override;
    QRectF imageRect() const;
    // The picture, drawn first when there is none; null without peaks.
    QImage imageRep();
    bool hasCachedImageRep() const;
    QString description() const;
    bool isEqualToBlock(const WaveformImageBlock &other) const;
    std::size_t hash() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    void cacheTheImageRep();

    mutable std::mutex m_mutex;
    bool m_complete = false;
    std::size_t m_widthInPixels = 0;
    std::vector<std::int16_t> m_samples;
    QImage m_cachedRep;
    QSizeF m_bitmapSize;
    plat::MediaTimeRange m_range;
};

using WaveformImageBlockPtr = std::shared_ptr<WaveformImageBlock>;
