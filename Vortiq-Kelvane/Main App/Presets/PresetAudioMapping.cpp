#include "Presets/PresetAudioMapping.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include <QtCore/QCoreApplication>

const QString PresetAudioMappingChannel::kClassName = QStringLiteral("PresetAudioMappingChannel");
const QString PresetAudioMapping::kClassName = QStringLiteral("PresetAudioMapping");

namespace {

[[maybe_unused]] const bool kPresetAudioMappingChannelRegistered =
    plat::registerArchiveClassWhenLoaded<PresetAudioMappingChannel>(
        PresetAudioMappingChannel::kClassName, plat::ArchiveClassRegistry::kRootClassName,
        [] { return std::make_shared<PresetAudioMappingChannel>(); });
[[maybe_unused]] const bool kPresetAudioMappingRegistered = plat::registerArchiveClassWhenLoaded<PresetAudioMapping>(
    PresetAudioMapping::kClassName, plat::ArchiveClassRegistry::kRootClassName,
    [] { return std::make_shared<PresetAudioMapping>(); });

const QString kMappingLabelKey = QStringLiteral("_label");
const QString kMappingMutedKey = QStringLiteral("self.muted");
const QString kMappingVolumeKey = QStringLiteral("self.volume");
const QString kMappingDestinationKey = QStringLiteral("self.destinationChannel");
const QString kMappingLayoutKey = QStringLiteral("_encodingLayout");
const QString kMappingChannelsKey = QStringLiteral("_channels");
const QString kMappingLayoutChangeKey = QStringLiteral("layout");
const QString kMappingVolumesChangeKey = QStringLiteral("volumes");

QVariant mappingLabelVariant(const std::shared_ptr<ChannelLabel> &label) { return plat::variantFromObject(label); }

} // namespace

// --- One channel ------------------------------------------------------------------------

PresetAudioMappingChannel::PresetAudioMappingChannel()
    : m_destination(ChannelLabel::unknown())
{}

PresetAudioMappingChannel::PresetAudioMappingChannel(const QString &label)
    : m_label(label)
    , m_destination(ChannelLabel::unknown())
{}

std::shared_ptr<PresetAudioMappingChannel> PresetAudioMappingChannel::channelWithLabel(const QString &label)
{
    return std::make_shared<PresetAudioMappingChannel>(label);
}

QString PresetAudioMappingChannel::label() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_label;
}

bool PresetAudioMappingChannel::muted() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_muted;
}

void PresetAudioMappingChannel::setMuted(bool muted)
{
    willChange(QStringLiteral("muted"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_muted = muted;
    }
    didChange(QStringLiteral("muted"));
}

float PresetAudioMappingChannel::volume() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_volume;
}

void PresetAudioMappingChannel::setVolume(float volume)
{
    willChange(QStringLiteral("volume"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_volume = volume;
    }
    didChange(QStringLiteral("volume"));
}

float PresetAudioMappingChannel::level() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_level;
}

void PresetAudioMappingChannel::setLevel(float level)
{
    willChange(QStringLiteral("level"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_level = level;
    }
    didChange(QStringLiteral("level"));
}

float PresetAudioMappingChannel::adjustedLevel() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_muted ? 0.0f : m_volume * m_level;
}

std::shared_ptr<ChannelLabel> PresetAudioMappingChannel::destinationChannel() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_destination;
}

void PresetAudioMappingChannel::setDestinationChannel(const std::shared_ptr<ChannelLabel> &label)
{
    willChange(QStringLiteral("destinationChannel"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_destination = label;
    }
    didChange(QStringLiteral("destinationChannel"));
}

std::vector<std::shared_ptr<ChannelLabel>> PresetAudioMappingChannel::destinationChannels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_destinations;
}

void PresetAudioMappingChannel::setDestinationChannels(const std::vector<std::shared_ptr<ChannelLabel>> &labels)
{
    willChange(QStringLiteral("destinationChannels"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_destinations = labels;
    }
    didChange(QStringLiteral("destinationChannels"));
}

std::shared_ptr<PresetAudioMappingChannel> PresetAudioMappingChannel::copy() const
{
    auto copy = std::make_shared<PresetAudioMappingChannel>(label());
    copy->m_muted = muted();
    copy->m_volume = volume();
    const auto destination = destinationChannel();
    copy->m_destination = destination ? destination->copy() : nullptr;
    return copy;
}

QString PresetAudioMappingChannel::description() const
{
    const auto destination = destinationChannel();
    return QStringLiteral("<PresetAudioMappingChannel: %1 -> %2, volume=%3, muted=%4>")
        .arg(label(), destination ? destination->name() : QStringLiteral("(nil)"))
        .arg(static_cast<double>(volume()), 0, 'f', 6)
        .arg(muted() ? 1 : 0);
}

void PresetAudioMappingChannel::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(label(), kMappingLabelKey);
    coder.encodeBool(muted(), kMappingMutedKey);
    coder.encodeFloat(volume(), kMappingVolumeKey);
    coder.encodeObject(destinationChannel(), kMappingDestinationKey);
}

bool PresetAudioMappingChannel::initWithCoder(plat::KeyedUnarchiver &coder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_label = coder.decodeString(kMappingLabelKey);
    m_muted = coder.decodeBool(kMappingMutedKey);
    m_volume = coder.decodeFloat(kMappingVolumeKey);
    m_destination = coder.decodeObjectOfClass<ChannelLabel>(kMappingDestinationKey);
    m_level = 0.0f;
    return true;
}

const plat::PropertyTable *PresetAudioMappingChannel::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<PresetAudioMappingChannel>(QStringLiteral("label"),
                                         [](const PresetAudioMappingChannel &c) { return QVariant(c.label()); });
        t.add<PresetAudioMappingChannel>(
            QStringLiteral("muted"), [](const PresetAudioMappingChannel &c) { return QVariant(c.muted()); },
            [](PresetAudioMappingChannel &c, const QVariant &v) { c.setMuted(v.toBool()); });
        t.add<PresetAudioMappingChannel>(
            QStringLiteral("volume"), [](const PresetAudioMappingChannel &c) { return QVariant(c.volume()); },
            [](PresetAudioMappingChannel &c, const QVariant &v) { c.setVolume(v.toFloat()); });
        t.add<PresetAudioMappingChannel>(
            QStringLiteral("level"), [](const PresetAudioMappingChannel &c) { return QVariant(c.level()); },
            [](PresetAudioMappingChannel &c, const QVariant &v) { c.setLevel(v.toFloat()); });
        t.add<PresetAudioMappingChannel>(QStringLiteral("adjustedLevel"), [](const PresetAudioMappingChannel &c) {
            return QVariant(c.adjustedLevel());
        });
        t.add<PresetAudioMappingChannel>(
            QStringLiteral("destinationChannel"),
            [](const PresetAudioMappingChannel &c) { return mappingLabelVariant(c.destinationChannel()); },
            [](PresetAudioMappingChannel &c, const QVariant &v) {
                c.setDestinationChannel(plat::objectFromVariant<ChannelLabel>(v));
            });
        t.dependsOn(QStringLiteral("adjustedLevel"), {"level", "volume", "muted"});
        return t;
    }();
    return &table;
}

// --- The mapping ----------------------------------------------------------------------------

PresetAudioMapping::PresetAudioMapping() = default;

PresetAudioMapping::~PresetAudioMapping()
{
    for (plat::ObservationToken &token : m_forwarding)
        token.cancel();
}

std::shared_ptr<PresetAudioMapping> PresetAudioMapping::mappingForEncodingLayout(
    const std::shared_ptr<QLXAudioChannelLayout> &layout, quint32 numberOfChannels, plat::ErrorPtr *error)
{
    if (!layout) {
        if (error)
            *error = plat::Error::make(kClassName, 1, QStringLiteral("No encoding layout to map to"));
        return nullptr;
    }
    const auto discrete = layout->generateDiscreteLayoutWithDefaultChannelLabels(numberOfChannels, error);
    if (!discrete)
        return nullptr;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Default layout is: %@", discrete->description());
    auto mapping = std::make_shared<PresetAudioMapping>();
    mapping->m_encodingLayout = layout;
    const auto choices = mapping->destinationChannelLabels(error);
    if (!choices)
        return nullptr;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Have %d destination channels",
                 static_cast<int>(choices->size()));
    for (quint32 i = 0; i < numberOfChannels; ++i) {
        auto channel = PresetAudioMappingChannel::channelWithLabel(
            QCoreApplication::translate("PresetAudioMapping", "Channel %1").arg(i + 1));
        auto destination = ChannelLabel::labelForAudioChannelDescription(discrete->descriptionForChannel(i), error);
        if (!destination)
            return nullptr;
        channel->setDestinationChannel(destination);
        mapping->m_channels.push_back(channel);
    }
    mapping->finishChannels(nullptr);
    return mapping;
}

std::shared_ptr<QLXAudioChannelLayout> PresetAudioMapping::encodingLayout() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_encodingLayout;
}

std::vector<std::shared_ptr<PresetAudioMappingChannel>> PresetAudioMapping::channels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels;
}

quint32 PresetAudioMapping::numChannels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<quint32>(m_channels.size());
}

std::shared_ptr<PresetAudioMappingChannel> PresetAudioMapping::channelAtIndex(quint32 index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index < m_channels.size() ? m_channels[index] : nullptr;
}

std::optional<std::vector<std::shared_ptr<ChannelLabel>>> PresetAudioMapping::destinationChannelLabels(
    plat::ErrorPtr *error) const
{
    const auto layout = encodingLayout();
    if (!layout) {
        if (error)
            *error = plat::Error::make(kClassName, 1, QStringLiteral("No encoding layout to map to"));
        return std::nullopt;
    }
    auto labels = layout->validChannelLabels(error);
    if (!labels)
        return std::nullopt;
    const auto has = [&labels](quint32 number) {
        for (const auto &label : *labels)
            if (label && label->label() == number)
                return true;
        return false;
    };
    if (!has(ChannelLabel::mono()->label()))
        labels->insert(labels->begin(), ChannelLabel::mono());
    if (!has(ChannelLabel::unused()->label()))
        labels->push_back(ChannelLabel::unused());
    return labels;
}

std::shared_ptr<QLXAudioChannelLayout> PresetAudioMapping::layoutForMatrixMixer(plat::ErrorPtr *error) const
{
    const auto layout = encodingLayout();
    if (!layout)
        return nullptr;
    const auto channelList = channels();
    auto result = layout->generateDiscreteLayoutWithDefaultChannelLabels(static_cast<quint32>(channelList.size()),
                                                                         error);
    if (!result)
        return nullptr;
    for (quint32 i = 0; i < channelList.size(); ++i) {
        const auto destination = channelList[i]->destinationChannel();
        if (!result->setAllChannelLabelAtIndex(i, destination ? destination->label() : 0u, error))
            return nullptr;
    }
    return result;
}

bool PresetAudioMapping::finishChannels(plat::ErrorPtr *error)
{
    const auto choices = destinationChannelLabels(error);
    if (!choices)
        return false;
    for (const auto &channel : channels())
        channel->setDestinationChannels(*choices);
    startForwarding();
    return true;
}

void PresetAudioMapping::startForwarding()
{
    const std::weak_ptr<PresetAudioMapping> weakSelf = weak_from_this();
    const auto announce = [weakSelf](const QString &key) {
        return [weakSelf, key](const plat::KeyValueChange &) {
            plat::DispatchQueue::main()->async([weakSelf, key] {
                if (const auto self = weakSelf.lock()) {
                    self->willChange(key);
                    self->didChange(key);
                }
            });
        };
    };
    for (const auto &channel : channels()) {
        m_forwarding.push_back(channel->observe(QStringLiteral("destinationChannel"), plat::ObservingOption::New,
                                                announce(kMappingLayoutChangeKey)));
        m_forwarding.push_back(
            channel->observe(QStringLiteral("volume"), plat::ObservingOption::New, announce(kMappingVolumesChangeKey)));
        m_forwarding.push_back(
            channel->observe(QStringLiteral("muted"), plat::ObservingOption::New, announce(kMappingVolumesChangeKey)));
    }
}

std::shared_ptr<PresetAudioMapping> PresetAudioMapping::copy() const
{
    auto copy = std::make_shared<PresetAudioMapping>();
    const auto layout = encodingLayout();
    copy->m_encodingLayout = layout ? layout->copy() : nullptr;
    for (const auto &channel : channels())
        copy->m_channels.push_back(channel->copy());
    plat::ErrorPtr error;
    if (!copy->finishChannels(&error)) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Unable to copy the channel mapping: %@", error);
        return nullptr;
    }
    return copy;
}

QString PresetAudioMapping::description() const
{
    QStringList channelTexts;
    for (const auto &channel : channels())
        channelTexts << channel->description();
    const auto layout = encodingLayout();
    return QStringLiteral("<PresetAudioMapping: self.encodingLayout=%1, self.channels=(%2)>")
        .arg(layout ? layout->description() : QStringLiteral("(nil)"), channelTexts.join(QStringLiteral(", ")));
}

void PresetAudioMapping::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeObject(encodingLayout(), kMappingLayoutKey);
    coder.encodeObjectArray(channels(), kMappingChannelsKey);
}

bool PresetAudioMapping::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_encodingLayout = coder.decodeObjectOfClass<QLXAudioChannelLayout>(kMappingLayoutKey);
    const QVariantList members = coder.decodeVariantList(
        kMappingChannelsKey, {PresetAudioMappingChannel::kClassName, ChannelLabel::kClassName});
    for (const QVariant &member : members)
        if (auto channel = plat::objectFromVariant<PresetAudioMappingChannel>(member))
            m_channels.push_back(channel);
    plat::ErrorPtr error;
    if (!finishChannels(&error)) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "Unable to get destination channel labels in initWithCoder: %@", error);
        return false;
    }
    return true;
}

QVariant PresetAudioMapping::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kMappingLayoutChangeKey || key == kMappingVolumesChangeKey)
        return QVariant();
    return plat::Observable::valueForKey(key, error);
}

bool PresetAudioMapping::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kMappingLayoutChangeKey || key == kMappingVolumesChangeKey)
        return true;
    return plat::Observable::setValueForKey(value, key, error);
}

const plat::PropertyTable *PresetAudioMapping::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<PresetAudioMapping>(QStringLiteral("numChannels"),
                                  [](const PresetAudioMapping &m) { return QVariant(m.numChannels()); });
        t.add<PresetAudioMapping>(QStringLiteral("channels"), [](const PresetAudioMapping &m) {
            QVariantList list;
            for (const auto &channel : m.channels())
                list.append(QVariant::fromValue(plat::ObservablePtr(channel)));
            return QVariant(list);
        });
        return t;
    }();
    return &table;
}
