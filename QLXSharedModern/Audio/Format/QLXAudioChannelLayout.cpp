#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Audio/Format/ChannelLayoutQueries.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cstring>

const QString QLXAudioChannelLayout::kClassName = QStringLiteral("QLXAudioChannelLayout");
const QString QLXAudioChannelLayout::kAudioChannelLayoutKey = QStringLiteral("audioChannelLayout");
const QString QLXAudioChannelLayout::kLayoutSizeKey = QStringLiteral("layoutSize");

namespace {

[[maybe_unused]] const bool kQLXAudioChannelLayoutRegistered =
    plat::registerArchiveClassWhenLoaded<QLXAudioChannelLayout>(QLXAudioChannelLayout::kClassName);

} // namespace

QLXAudioChannelLayout::QLXAudioChannelLayout() = default;
QLXAudioChannelLayout::~QLXAudioChannelLayout() = default;

bool QLXAudioChannelLayout::lookUpName(plat::ErrorPtr *error)
{
    QString name;
    const plat::audio::FormatStatus status = plat::audio::channelLayoutName(*m_layout, &name);
    if (status != plat::audio::kFormatNoError) {
        ErrorDomain::setError(error, "Cannot get the name of the layout tag %d, err: %d",
                              qint32(m_layout->channelLayoutTag), qint32(status));
        return false;
    }
    m_layoutTagName = name;
    return true;
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::channelLayoutUsingTag(quint32 tag, plat::ErrorPtr *error)
{
    plat::audio::FormatStatus status = plat::audio::kFormatNoError;
    LayoutBlock block(plat::audio::channelLayoutForTag(tag, &status));
    if (!block) {
        ErrorDomain::setError(error, "Cannot get the size of the layout for the specified tag, error code: %d",
                              qint32(status));
        return nullptr;
    }
    auto layout = std::make_shared<QLXAudioChannelLayout>();
    layout->m_layoutSize = quint32(plat::audio::channelLayoutByteSize(block->numberChannelDescriptions));
    layout->m_layout = std::move(block);
    if (!layout->lookUpName(error))
        return nullptr;
    return layout;
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::discreteChannelLayoutFor(quint32 channels,
                                                                                       plat::ErrorPtr *error)
{
    if (channels == 0) {
        ErrorDomain::setError(error, "Must specify > 0 channels");
        return nullptr;
    }
    const auto size = quint32(plat::audio::channelLayoutByteSize(channels));
    LayoutBlock block(plat::audio::allocateChannelLayout(channels));
    if (!block) {
        ErrorDomain::setError(error, "Unable to allocate %d bytes for the channel layout", qint32(size));
        return nullptr;
    }
    block->channelLayoutTag = plat::audio::kChannelLayoutTagUseChannelDescriptions;
    for (quint32 i = 0; i < channels; ++i)
        block->channelDescriptions[i].channelLabel = plat::audio::discreteChannelLabel(i);
    auto layout = std::make_shared<QLXAudioChannelLayout>();
    layout->m_layout = std::move(block);
    layout->m_layoutSize = size;
    layout->m_layoutTagName = QStringLiteral("Discrete %1 channels").arg(channels);
    return layout;
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::channelLayoutByTakingOwnershipOfExisting(
    plat::audio::ChannelLayout *record, plat::ErrorPtr *error)
{
    auto layout = std::make_shared<QLXAudioChannelLayout>();
    layout->m_layout.reset(record);
    if (!record || !layout->lookUpName(error))
        return nullptr;
    return layout;
}

std::optional<std::vector<quint32>> QLXAudioChannelLayout::tagsForNumberOfChannels(quint32 channels,
                                                                                   plat::ErrorPtr *error)
{
    std::vector<quint32> tags;
    const plat::audio::FormatStatus status = plat::audio::tagsForNumberOfChannels(channels, &tags);
    if (status != plat::audio::kFormatNoError) {
        ErrorDomain::setError(error, "Cannot get the size of the tags for %@, error: %d", kClassName, qint32(status));
        return std::nullopt;
    }
    return tags;
}

std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>>
QLXAudioChannelLayout::possibleLayoutTagsForNumberOfChannels(quint32 channels, plat::ErrorPtr *error)
{
    const std::optional<std::vector<quint32>> tags = tagsForNumberOfChannels(channels, error);
    if (!tags || tags->empty())
        return std::nullopt;
    std::vector<std::shared_ptr<QLXAudioChannelLayout>> layouts;
    for (quint32 tag : *tags) {
        auto layout = channelLayoutUsingTag(tag, error);
        if (!layout)
            return std::nullopt;
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

quint32 QLXAudioChannelLayout::channels() const
{
    if (!m_layout)
        return 0;
    quint32 count = 0;
    const plat::audio::FormatStatus status = plat::audio::numberOfChannelsForLayout(*m_layout, &count);
    if (status != plat::audio::kFormatNoError) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting number of channels for layout: %@",
               QStringLiteral("Cannot get the property %1").arg(status));
        return 0;
    }
    return count;
}

QByteArray QLXAudioChannelLayout::asData() const
{
    if (!m_layout)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(m_layout.get()), qsizetype(m_layoutSize));
}

quint32 QLXAudioChannelLayout::getChannelLayoutSize() const
{
    return m_layout ? quint32(plat::audio::channelLayoutByteSize(m_layout->numberChannelDescriptions)) : 0;
}

quint32 QLXAudioChannelLayout::labelForChannel(quint32 index) const
{
    return descriptionForChannel(index).channelLabel;
}

plat::audio::ChannelDescription QLXAudioChannelLayout::descriptionForChannel(quint32 index) const
{
    if (!m_layout || index >= channels() || index >= m_layout->numberChannelDescriptions)
        return {};
    return m_layout->channelDescriptions[index];
}

std::optional<std::vector<std::shared_ptr<ChannelLabel>>> QLXAudioChannelLayout::validChannelLabels(
    plat::ErrorPtr *error) const
{
    if (!m_layout) {
        ErrorDomain::setError(error, "The channel layout has been deallocated");
        return std::nullopt;
    }
    if (m_layout->numberChannelDescriptions == 0) {
        ErrorDomain::setError(error, "The channel layout doesn't have any descriptions, can't return valid labels");
        return std::nullopt;
    }
    std::vector<std::shared_ptr<ChannelLabel>> labels;
    const quint32 count = std::min(channels(), m_layout->numberChannelDescriptions);
    for (quint32 i = 0; i < count; ++i) {
        if (auto label = ChannelLabel::labelForAudioChannelDescription(m_layout->channelDescriptions[i]))
            labels.push_back(std::move(label));
    }
    return labels;
}

void QLXAudioChannelLayout::setAllChannelLabelsTo(quint32 label)
{
    if (!m_layout)
        return;
    for (quint32 i = 0; i < m_layout->numberChannelDescriptions; ++i)
        m_layout->channelDescriptions[i].channelLabel = label;
}

bool QLXAudioChannelLayout::setAllChannelLabelAtIndex(quint32 index, quint32 label, plat::ErrorPtr *error)
{
    if (!m_layout)
        return true;
    if (index >= m_layout->numberChannelDescriptions) {
        ErrorDomain::setError(error, "Cannot set label at index %d to %d. Index ouf of range (0..%d)", qint32(index),
                              qint32(label), qint32(m_layout->numberChannelDescriptions));
        return false;
    }
    m_layout->channelDescriptions[index].channelLabel = label;
    return true;
}

std::vector<std::shared_ptr<ChannelLabel>> QLXAudioChannelLayout::reorderLabelsForSaneChannelLayout(
    std::vector<std::shared_ptr<ChannelLabel>> labels)
{
    std::stable_sort(labels.begin(), labels.end(),
                     [](const auto &a, const auto &b) { return a->label() < b->label(); });
    return labels;
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::generateDiscreteLayoutWithDefaultChannelLabels(
    quint32 channels, plat::ErrorPtr *error) const
{
    return generateDiscreteLayoutWithDefaultChannelLabels(channels, true, error);
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::generateDiscreteLayoutWithDefaultChannelLabels(
    quint32 channelCount, bool inChannelOrder, plat::ErrorPtr *error) const
{
    auto discrete = discreteChannelLayoutFor(channelCount, error);
    if (!discrete)
        return nullptr;
    std::optional<std::vector<std::shared_ptr<ChannelLabel>>> labels = validChannelLabels(error);
    if (!labels)
        return nullptr;
    if (inChannelOrder)
        labels = reorderLabelsForSaneChannelLayout(std::move(*labels));
    plat::audio::ChannelLayout &target = *discrete->m_layout;
    quint32 filled = 0;
    if (channelCount == 1) {
        target.channelDescriptions[0].channelLabel = plat::audio::kChannelLabelMono;
        filled = 1;
    } else {
        for (quint32 c = 0; c < channelCount && c < labels->size(); ++c, ++filled) {
            const quint32 wanted = (*labels)[c]->label();
            for (quint32 d = 0; d < m_layout->numberChannelDescriptions; ++d) {
                if (m_layout->channelDescriptions[d].channelLabel == wanted) {
                    target.channelDescriptions[c] = m_layout->channelDescriptions[d];
                    break;
                }
            }
        }
    }
    for (quint32 c = filled; c < channelCount; ++c)
        target.channelDescriptions[c].channelLabel = plat::audio::kChannelLabelUnused;
    return discrete;
}

bool QLXAudioChannelLayout::isEqual(const QLXAudioChannelLayout &other) const
{
    if (!m_layout || !other.m_layout)
        return false;
    bool equivalent = false;
    return plat::audio::areChannelLayoutsEquivalent(*m_layout, *other.m_layout, &equivalent)
               == plat::audio::kFormatNoError
           && equivalent;
}

QString QLXAudioChannelLayout::description() const
{
    QString text = QStringLiteral("<%1: ").arg(kClassName);
    if (!m_layout) {
        text += QStringLiteral("<layout is nil>");
    } else if (m_layout->channelLayoutTag == plat::audio::kChannelLayoutTagUseChannelBitmap) {
        text += QStringLiteral("layoutTagName=Use channel bitmap");
    } else if (m_layout->channelLayoutTag != plat::audio::kChannelLayoutTagUseChannelDescriptions) {
        text += QStringLiteral("layoutTagName=") + m_layoutTagName;
    } else {
        const quint32 n = m_layout->numberChannelDescriptions;
        text += QStringLiteral("layoutTagName=Use %1 channel descriptions").arg(n);
        if (n > 0) {
            QStringList names;
            for (quint32 i = 0; i < n; ++i) {
                plat::ErrorPtr labelError;
                auto label = ChannelLabel::labelForAudioChannelDescription(m_layout->channelDescriptions[i],
                                                                           &labelError);
                if (label)
                    names << label->name();
                else
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", labelError);
            }
            text += QStringLiteral(", ") + names.join(QStringLiteral(","));
        }
    }
    return text + QStringLiteral(">");
}

std::shared_ptr<QLXAudioChannelLayout> QLXAudioChannelLayout::copy() const
{
    auto duplicate = std::make_shared<QLXAudioChannelLayout>();
    if (m_layout) {
        const quint32 size = getChannelLayoutSize();
        duplicate->m_layout.reset(static_cast<plat::audio::ChannelLayout *>(std::calloc(1, size)));
        if (!duplicate->m_layout)
            return nullptr;
        std::memcpy(duplicate->m_layout.get(), m_layout.get(), size);
        duplicate->m_layoutSize = m_layoutSize;
        if (!duplicate->lookUpName(nullptr))
            duplicate->m_layoutTagName = m_layoutTagName;
    }
    return duplicate;
}

void QLXAudioChannelLayout::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    if (!m_layout)
        return;
    coder.encodeData(QByteArray(reinterpret_cast<const char *>(m_layout.get()), qsizetype(getChannelLayoutSize())),
                     kAudioChannelLayoutKey);
    coder.encodeInt32(qint32(m_layoutSize), kLayoutSizeKey);
}

bool QLXAudioChannelLayout::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!coder.containsValueForKey(kAudioChannelLayoutKey))
        return true;
    const QByteArray data = coder.decodeData(kAudioChannelLayoutKey);
    const auto headerSize = qsizetype(plat::audio::channelLayoutByteSize(0));
    if (data.size() < headerSize) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Channel layout record of %d bytes is too short", qint32(data.size()));
        return false;
    }
    quint32 count = 0;
    std::memcpy(&count, data.constData() + 8, sizeof(count));
    if (quint64(data.size()) < plat::audio::channelLayoutByteSize(count)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Channel layout record of %d bytes cannot hold %d descriptions",
               qint32(data.size()), qint32(count));
        return false;
    }
    // Room for at least one description, as every record made here has.
    const std::size_t blockSize = std::max<std::size_t>(std::size_t(data.size()),
                                                        plat::audio::channelLayoutByteSize(1));
    m_layout.reset(static_cast<plat::audio::ChannelLayout *>(std::calloc(1, blockSize)));
    if (!m_layout)
        return false;
    std::memcpy(m_layout.get(), data.constData(), std::size_t(data.size()));
    const qint32 storedSize = coder.containsValueForKey(kLayoutSizeKey) ? coder.decodeInt32(kLayoutSizeKey) : 0;
    m_layoutSize = storedSize > 0 ? quint32(storedSize) : quint32(data.size());
    m_layoutSize = std::min<quint32>(m_layoutSize, quint32(data.size()));
    plat::ErrorPtr nameError;
    if (!lookUpName(&nameError)) {
        // Keep the user's layout; only its display name is made up.
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "%@", nameError);
        m_layoutTagName = QStringLiteral("Layout of %1 channels").arg(count);
    }
    return true;
}
