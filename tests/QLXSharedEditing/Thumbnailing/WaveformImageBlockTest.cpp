#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <gtest/gtest.h>

namespace {

WaveformImageBlockPtr blockOfPeaks(const std::vector<std::int16_t> &peaks)
{
    auto block = std::make_shared<WaveformImageBlock>(plat::MediaTimeRange::invalid(), 1000);
    for (std::int16_t peak : peaks)
        block->addSample(peak);
    block->completePartialBlockWithRange(plat::MediaTimeRange(
        plat::MediaTime::zero(), plat::MediaTime::make(static_cast<std::int64_t>(peaks.size()) * 50, 48000)));
    return block;
}

// Writes a block's keys with the samples chosen by the test.
class ForgedWaveformBlock : public plat::Coding
{
public:
    static inline QVariantList samples;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        plat::encodeMediaTimeRange(coder, plat::MediaTimeRange::zero(), WaveformImageBlock::kRangeKey);
        coder.encodeInt64(2, WaveformImageBlock::kWidthKey);
        coder.encodeVariantList(samples, WaveformImageBlock::kSamplesKey);
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return false; }
};

[[maybe_unused]] const bool kForgedWaveformBlockRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<ForgedWaveformBlock>(QStringLiteral("ForgedWaveformBlock"));

int coveredRows(const QImage &image, int column)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += qAlpha(image.pixel(column, y)) > 0 ? 1 : 0;
    return rows;
}

TEST(WaveformImageBlockTest, PictureIsMirroredAroundTheCentre)
{
    const WaveformImageBlockPtr block = blockOfPeaks({0, 32767, 16384, 0});
    EXPECT_FALSE(block->hasCachedImageRep());
    const QImage image = block->imageRep();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(block->hasCachedImageRep());
    EXPECT_EQ(image.size(), QSize(4, 25));
    EXPECT_EQ(block->bitmapSize(), QSizeF(4, 25));
    // Silence still shows a thin line at the centre; full scale fills the column.
    EXPECT_EQ(coveredRows(image, 0), 1);
    EXPECT_GT(qAlpha(image.pixel(0, 12)), 0);
    EXPECT_EQ(coveredRows(image, 1), 25);
    EXPECT_NEAR(coveredRows(image, 2), 13, 1);
    EXPECT_TRUE(blockOfPeaks({})->imageRep().isNull());
}

TEST(WaveformImageBlockTest, ArchiveRoundTripAndRefusedContent)
{
    const WaveformImageBlockPtr block = blockOfPeaks({1, 2, 32767, 0, 5});
    EXPECT_EQ(block->filename(), QStringLiteral("0.00-0.01.waveform"));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(block, &error);
    ASSERT_FALSE(error);
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<WaveformImageBlock>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(decoded->isComplete());
    EXPECT_FALSE(decoded->hasCachedImageRep());
    EXPECT_TRUE(decoded->isEqualToBlock(*block));
    EXPECT_EQ(decoded->hash(), block->hash());

    // Samples that are texts or outside 16 bits make no block.
    for (const QVariantList &samples : {QVariantList {1, QStringLiteral("2")}, QVariantList {1, 40000}}) {
        ForgedWaveformBlock::samples = samples;
        const QByteArray forged = plat::KeyedArchiver::archivedDataWithRootObject(
            std::make_shared<ForgedWaveformBlock>(), &error);
        ASSERT_FALSE(error);
        plat::KeyedUnarchiver unarchiver(forged);
        unarchiver.setClass(WaveformImageBlock::kArchiveClassName, QStringLiteral("ForgedWaveformBlock"));
        plat::ErrorPtr decodeError;
        EXPECT_FALSE(unarchiver.decodeTopLevelObjectOfClass<WaveformImageBlock>(QStringLiteral("root"), &decodeError));
    }
}

} // namespace
