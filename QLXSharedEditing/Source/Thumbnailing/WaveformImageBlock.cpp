#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <limits>

const QString WaveformImageBlock::kArchiveClassName = QStringLiteral("WaveformImageBlock");
const QString WaveformImageBlock::kRangeKey = QStringLiteral("range");
const QString WaveformImageBlock::kWidthKey = QStringLiteral("width");
const QString WaveformImageBlock::kSamplesKey = QStringLiteral("samples");

namespace waveform_image_block_detail {

[[maybe_unused]] const bool kWaveformBlockRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<WaveformImageBlock>(WaveformImageBlock::kArchiveClassName);

} // namespace waveform_image_block_detail

WaveformImageBlock::WaveformImageBlock() = default;

WaveformImageBlock::WaveformImageBlock(const plat::MediaTimeRange &range, std::size_t widthInPixels)
    : m_widthInPixels(widthInPixels)
    , m_range(range)
{
    m_samples.reserve(widthInPixels);
}

WaveformImageBlock::~WaveformImageBlock() = default;

bool WaveformImageBlock::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

std::size_t WaveformImageBlock::widthInPixels() const
{
    std::lock_guard lock(m_mutex);
    return m_widthInPixels;
}

std::vector<std::int16_t> WaveformImageBlock::samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t WaveformImageBlock::numberOfSamples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

plat::MediaTimeRange WaveformImageBlock::range() const
{
    std::lock_guard lock(m_mutex);
    return m_range;
}

QSizeF WaveformImageBlock::bitmapSize() const
{
    std::lock_guard lock(m_mutex);
    return m_bitmapSize;
}

void WaveformImageBlock::addSample(std::int16_t peak)
{
    std::lock_guard lock(m_mutex);
    m_samples.push_back(peak);
    m_complete = m_samples.size() >= m_widthInPixels;
}

void WaveformImageBlock::completeBlockWithRange(const plat::MediaTimeRange &range)
{
    std::lock_guard lock(m_mutex);
    m_range = range;
    m_complete = true;
}

void WaveformImageBlock::completePartialBlockWithRange(const plat::MediaTimeRange &range)
{
    std::lock_guard lock(m_mutex);
    m_range = range;
    m_widthInPixels = m_samples.size();
    m_complete = true;
}

QString WaveformImageBlock::filename() const
{
    const plat::MediaTimeRange ownRange = range();
    return plat::format("%2.2f-%2.2f.waveform", ownRange.start().seconds(), ownRange.end().seconds());
}

QRectF WaveformImageBlock::imageRect() const
{
    return QRectF(0, 0, static_cast<double>(widthInPixels()), kImageHeight);
}

QImage WaveformImageBlock::imageRep()
{
    if (!hasCachedImageRep())
        cacheTheImageRep();
    std::lock_guard lock(m_mutex);
    return m_cachedRep;
}

bool WaveformImageBlock::hasCachedImageRep() const
{
    std::lock_guard lock(m_mutex);
    return !m_cachedRep.isNull();
}

void WaveformImageBlock::cacheTheImageRep()
{
    std::vector<std::int16_t> peaks;
    std::size_t width = 0;
    {
        std::lock_guard lock(m_mutex);
        peaks = m_samples;
        width = m_widthInPixels;
    }
    if (peaks.empty()) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Didn't cache rep for %@, no samples",
                     description());
        return;
    }
    const int pixelWidth = static_cast<int>(std::max(width, peaks.size()));
    QImage image(pixelWidth, static_cast<int>(kImageHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double halfHeight = std::floor(kImageHeight * 0.5) + 0.5;
    QPainterPath path;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        double y = peaks[i] / 32767.0 * halfHeight;
        if (std::isnan(y) || y < 0.25)
            y = 0.25;
        // One column per peak, mirrored around the centre line.
        const double x = static_cast<double>(i) + 0.5;
        path.moveTo(x, halfHeight - y);
        path.lineTo(x, halfHeight + y);
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawPath(path);
    }
    std::lock_guard lock(m_mutex);
    if (m_cachedRep.isNull()) {
        m_cachedRep = image;
        m_bitmapSize = QSizeF(static_cast<double>(m_widthInPixels), kImageHeight);
    }
}

QString WaveformImageBlock::description() const
{
    const plat::MediaTimeRange ownRange = range();
    return plat::format("WaveformBlock for %@, %ld samples", StringCMTimeAdditions::stringForCMTimeRange(ownRange),
                        static_cast<long>(numberOfSamples()));
}

bool WaveformImageBlock::isEqualToBlock(const WaveformImageBlock &other) const
{
    if (&other == this)
        return true;
    const auto fieldsOf = [](const WaveformImageBlock &block) {
        std::lock_guard lock(block.m_mutex);
        return std::make_tuple(block.m_range, block.m_widthInPixels, block.m_samples, block.m_bitmapSize);
    };
    const auto mine = fieldsOf(*this);
    const auto theirs = fieldsOf(other);
    const auto &[rangeA, widthA, samplesA, sizeA] = mine;
    const auto &[rangeB, widthB, samplesB, sizeB] = theirs;
    // Ranges compare field by field, not by the times' values.
    const auto fields = [](const plat::MediaTimeRange &range) {
        return std::make_tuple(range.start().value(), range.start().timescale(), range.start().flags(),
                               range.start().epoch(), range.duration().value(), range.duration().timescale(),
                               range.duration().flags(), range.duration().epoch());
    };
    return fields(rangeA) == fields(rangeB) && widthA == widthB && samplesA == samplesB && sizeA == sizeB;
}

std::size_t WaveformImageBlock::hash() const
{
    std::lock_guard lock(m_mutex);
    std::size_t result = 1;
    const auto fold = [&result](std::size_t value) { result = 31 * result + value; };
    for (const plat::MediaTime &time : {m_range.start(), m_range.duration()}) {
        fold(static_cast<std::size_t>(time.value()));
        fold(static_cast<std::size_t>(time.timescale()));
        fold(static_cast<std::size_t>(time.flags()));
        fold(static_cast<std::size_t>(time.epoch()));
    }
    fold(m_widthInPixels);
    std::size_t samplesHash = 0;
    for (std::int16_t sample : m_samples)
        samplesHash = 31 * samplesHash + static_cast<std::uint16_t>(sample);
    fold(samplesHash);
    fold(qHash(m_bitmapSize.width()));
    fold(qHash(m_bitmapSize.height()));
    return result;
}

void WaveformImageBlock::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    plat::encodeMediaTimeRange(coder, m_range, kRangeKey);
    coder.encodeInt64(static_cast<qint64>(m_widthInPixels), kWidthKey);
    QVariantList samples;
    samples.reserve(static_cast<qsizetype>(m_samples.size()));
    for (std::int16_t sample : m_samples)
        samples.append(static_cast<int>(sample));
    coder.encodeVariantList(samples, kSamplesKey);
}

bool WaveformImageBlock::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const plat::MediaTimeRange range = plat::decodeMediaTimeRange(coder, kRangeKey);
    const qint64 width = coder.decodeInt64(kWidthKey);
    // Only a list of numbers within 16 bits is taken.
    const QVariantList members = coder.decodeVariantList(kSamplesKey, {});
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(members.size()));
    for (const QVariant &member : members) {
        bool ok = false;
        const qlonglong value = member.toLongLong(&ok);
        const bool isNumber = member.metaType().id() != QMetaType::QString
                              && member.metaType().id() != QMetaType::QByteArray;
        if (!ok || !isNumber || value < std::numeric_limits<std::int16_t>::min()
            || value > std::numeric_limits<std::int16_t>::max())
            return false;
        samples.push_back(static_cast<std::int16_t>(value));
    }
    if (width < 0 || !range.isValid())
        return false;
    std::lock_guard lock(m_mutex);
    m_range = range;
    m_widthInPixels = static_cast<std::size_t>(width);
    m_samples = std::move(samples);
    m_complete = true;
    return true;
}
