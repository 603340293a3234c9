#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Audio/Format/AudioEncoderQueries.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QVariantMap>

#include <algorithm>

const QString QLXAudioFormat::kClassName = QStringLiteral("QLXAudioFormat");
const QString QLXAudioFormat::kFormatIDKey = QStringLiteral("_formatID");

namespace {

[[maybe_unused]] const bool kQLXAudioFormatRegistered = plat::registerArchiveClassWhenLoaded<QLXAudioFormat>(
    QLXAudioFormat::kClassName);

constexpr quint32 kAudioFormatLowestOfferedBitRate = 128000;
constexpr quint32 kAudioFormatHighestOfferedBitRate = 320000;
constexpr quint32 kAudioFormatLowestOfferedRate = 44100;
constexpr quint32 kAudioFormatHighestOfferedRate = 192000;
constexpr quint32 kAudioFormatMaximumPCMChannels = 16;

} // namespace

QLXAudioFormat::QLXAudioFormat() = default;

QLXAudioFormat::QLXAudioFormat(quint32 formatID)
    : m_formatID(formatID)
{
    fillInDetails();
}

std::shared_ptr<QLXAudioFormat> QLXAudioFormat::formatWithID(quint32 formatID)
{
    return std::make_shared<QLXAudioFormat>(formatID);
}

void QLXAudioFormat::fillInDetails()
{
    m_formatName.clear();
    QString name;
    if (plat::audio::formatName(m_formatID, &name) == plat::audio::kFormatNoError)
        m_formatName = name;
}

bool QLXAudioFormat::isPCM() const { return m_formatID == plat::kAudioFormatLinearPCM; }

bool QLXAudioFormat::isAppleLossless() const { return m_formatID == plat::kAudioFormatAppleLossless; }

std::optional<std::vector<quint32>> QLXAudioFormat::allFormatIDs(plat::ErrorPtr *error)
{
    std::vector<quint32> ids;
    const plat::audio::FormatStatus status = plat::audio::encodeFormatIDs(&ids);
    if (status != plat::audio::kFormatNoError) {
        ErrorDomain::setError(error, "Cannot get the format IDs for %@, error: %d", kClassName, qint32(status));
        return std::nullopt;
    }
    return ids;
}

std::vector<std::shared_ptr<QLXAudioFormat>> QLXAudioFormat::allFormats(plat::ErrorPtr *error)
{
    std::vector<std::shared_ptr<QLXAudioFormat>> formats;
    if (const auto ids = allFormatIDs(error))
        for (quint32 id : *ids)
            formats.push_back(formatWithID(id));
    return formats;
}

std::optional<std::vector<std::shared_ptr<QLXAudioFormat>>> QLXAudioFormat::formatsThatSupportNumberOfChannels(
    quint32 channels, plat::ErrorPtr *error)
{
    if (channels == 0) {
        ErrorDomain::setError(error, "You must specify > 0 for channels param");
        return std::nullopt;
    }
    std::vector<std::shared_ptr<QLXAudioFormat>> supporting;
    for (const auto &format : allFormats(error)) {
        const auto layouts = format->possibleEncodingChannelLayouts(channels, error);
        if (layouts && !layouts->empty())
            supporting.push_back(format);
    }
    return supporting;
}

std::optional<QVariantList> QLXAudioFormat::getListOfAudioValueRangePropertyID(quint32 propertyID, const QString &what,
                                                                               plat::ErrorPtr *error) const
{
    std::vector<plat::audio::EncoderValueRange> ranges;
    plat::audio::FormatStatus status = plat::audio::kFormatUnsupportedPropertyError;
    if (propertyID == kAvailableEncodeBitRates)
        status = plat::audio::availableEncodeBitRates(m_formatID, &ranges);
    else if (propertyID == kAvailableEncodeSampleRates)
        status = plat::audio::availableEncodeSampleRates(m_formatID, &ranges);
    if (status != plat::audio::kFormatNoError) {
        ErrorDomain::setError(error, "Cannot get the %@ info for %@, error: %d", what, description(), qint32(status));
        return std::nullopt;
    }
    QVariantList list;
    for (const auto &[minimum, maximum] : ranges)
        list.append(QVariantMap {{QStringLiteral("min"), minimum}, {QStringLiteral("max"), maximum}});
    return list;
}

std::vector<quint32> QLXAudioFormat::discreteSetBasedOnMax(const QVariantList &ranges, int low, int high)
{
    std::vector<quint32> values;
    for (const QVariant &range : ranges) {
        const QVariant top = range.toMap().value(QStringLiteral("max"));
        bool isNumber = false;
        const double value = top.toDouble(&isNumber);
        if (!isNumber)
            continue;
        const int whole = int(value);
        if (whole < low || whole > high)
            continue;
        if (std::find(values.begin(), values.end(), quint32(whole)) == values.end())
            values.push_back(quint32(whole));
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::optional<std::vector<quint32>> QLXAudioFormat::encodableBitrates(plat::ErrorPtr *error) const
{
    const auto ranges = getListOfAudioValueRangePropertyID(kAvailableEncodeBitRates,
                                                           QStringLiteral("available encode bit rate"), error);
    if (!ranges)
        return std::nullopt;
    return discreteSetBasedOnMax(*ranges, int(kAudioFormatLowestOfferedBitRate),
                                 int(kAudioFormatHighestOfferedBitRate));
}

std::optional<std::vector<quint32>> QLXAudioFormat::validSampleRates(plat::ErrorPtr *error) const
{
    const auto ranges = getListOfAudioValueRangePropertyID(kAvailableEncodeSampleRates,
                                                           QStringLiteral("available sample rate"), error);
    if (!ranges)
        return std::nullopt;
    return discreteSetBasedOnMax(*ranges, int(kAudioFormatLowestOfferedRate), int(kAudioFormatHighestOfferedRate));
}

quint32 QLXAudioFormat::minimumBitRateForNumberOfChannels(quint32 channels)
{
    return std::max<quint32>(32000u * channels, kAudioFormatLowestOfferedBitRate);
}

quint32 QLXAudioFormat::validateSampleRate(quint32 rate, plat::ErrorPtr *error) const
{
    if (isPCM())
        return std::clamp<quint32>(rate, kAudioFormatLowestOfferedRate, kAudioFormatHighestOfferedRate);
    if (isAppleLossless())
        return std::clamp<quint32>(rate, 48000, 96000);
    const auto rates = validSampleRates(error);
    if (!rates || rates->empty())
        return kAudioFormatLowestOfferedRate;
    if (std::find(rates->begin(), rates->end(), rate) != rates->end())
        return rate;
    for (auto it = rates->rbegin(); it != rates->rend(); ++it)
        if (*it <= rate)
            return *it;
    return rates->back();
}

std::optional<std::vector<quint32>> QLXAudioFormat::layoutTagsForNumberOfChannels(quint32 channels,
                                                                                  plat::ErrorPtr *error) const
{
    std::vector<quint32> tags;
    const plat::audio::FormatStatus status = plat::audio::availableEncodeChannelLayoutTags(m_formatID, channels, &tags);
    if (status != plat::audio::kFormatNoError) {
        if (channels != 0)
            return std::vector<quint32>();
        ErrorDomain::setError(error, "Cannot get the size of the layout tags for %@, error: %d", description(),
                              qint32(status));
        return std::nullopt;
    }
    return tags;
}

std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> QLXAudioFormat::makeQLXLayoutsFromAudioChannelTags(
    const std::vector<quint32> &tags, plat::ErrorPtr *error)
{
    std::vector<std::shared_ptr<QLXAudioChannelLayout>> layouts;
    for (quint32 tag : tags) {
        plat::ErrorPtr tagError;
        auto layout = QLXAudioChannelLayout::channelLayoutUsingTag(tag, &tagError);
        if (tagError) {
            if (error)
                *error = tagError;
            return std::nullopt;
        }
        if (layout)
            layouts.push_back(std::move(layout));
    }
    return layouts;
}

std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> QLXAudioFormat::possibleEncodingChannelLayouts(
    quint32 channels, plat::ErrorPtr *error) const
{
    std::vector<std::shared_ptr<QLXAudioChannelLayout>> layouts;
    if (isPCM()) {
        if (channels != 0) {
            if (auto layout = QLXAudioChannelLayout::discreteChannelLayoutFor(
                    std::min(channels, kAudioFormatMaximumPCMChannels), error))
                layouts.push_back(std::move(layout));
            return layouts;
        }
        for (quint32 count = 1; count <= kAudioFormatMaximumPCMChannels; ++count) {
            plat::ErrorPtr countError;
            if (auto layout = QLXAudioChannelLayout::discreteChannelLayoutFor(count, &countError))
                layouts.push_back(std::move(layout));
            else
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error creating discrete channel layout for %d channels: %@",
                       qint32(count), countError);
        }
        return layouts;
    }
    const auto tags = layoutTagsForNumberOfChannels(channels, error);
    if (!tags)
        return layouts;
    return makeQLXLayoutsFromAudioChannelTags(*tags, error);
}

std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> QLXAudioFormat::allPossibleEncodingChannelLayouts(
    plat::ErrorPtr *error) const
{
    return possibleEncodingChannelLayouts(0, error);
}

QString QLXAudioFormat::description() const
{
    return QStringLiteral("<%1: formatName=%2, formatID=%3>").arg(kClassName, m_formatName).arg(m_formatID);
}

std::shared_ptr<QLXAudioFormat> QLXAudioFormat::copy() const
{
    auto duplicate = std::make_shared<QLXAudioFormat>();
    duplicate->m_formatID = m_formatID;
    duplicate->m_formatName = m_formatName;
    return duplicate;
}

void QLXAudioFormat::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeInt64(qint64(m_formatID), kFormatIDKey);
}

bool QLXAudioFormat::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_formatID = quint32(quint64(coder.decodeInt64(kFormatIDKey)) & 0xFFFFFFFFu);
    fillInDetails();
    return true;
}
