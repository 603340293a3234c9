#pragma once
// How the channels of a preset's input device feed the recorded output:
// per input channel its destination label, gain and mute.
//
// A mapping is built for one device (channel count) and one output layout and
// never resized; the preset builds a new one when either changes. Changes of a
// channel's destination announce the mapping's key "layout", changes of its
// volume or mute the key "volumes", a turn of the main queue later, with the
// mapping held weakly. Neither key holds a value.
//
// Owned by: the main thread. Channel properties are guarded by the channel's
// lock for reads from other threads (levels, the recording controller).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ChannelLabel;
class QLXAudioChannelLayout;

class VORTIQKELVANEAPP_EXPORT PresetAudioMappingChannel : public plat::Observable, public plat::Coding
{
public:
    static const QString kClassName; // "PresetAudioMappingChannel"

    PresetAudioMappingChannel();
    explicit PresetAudioMappingChannel(const QString &label);
    static std::shared_ptr<PresetAudioMappingChannel> channelWithLabel(const QString &label);

    QString label() const;
    bool muted() const;
    void setMuted(bool muted);
    float volume() const;
    void setVolume(float volume);
    float level() const;
    void setLevel(float level);
    float adjustedLevel() const;
    std::shared_ptr<ChannelLabel> destinationChannel() const;
    void setDestinationChannel(const std::shared_ptr<ChannelLabel> &label);
    std::vector<std::shared_ptr<ChannelLabel>> destinationChannels() const;
    void setDestinationChannels(const std::vector<std::shared_ptr<ChannelLabel>> &labels);

    std::shared_ptr<PresetAudioMappingChannel> copy() const;
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    mutable std::mutex m_lock;
    QString m_label;
    bool m_muted = false;
    float m_volume = 1.0f;
    float m_level = 0.0f;
    std::shared_ptr<ChannelLabel> m_destination;
    std::vector<std::shared_ptr<ChannelLabel>> m_destinations;
};

class VORTIQKELVANEAPP_EXPORT PresetAudioMapping : public plat::Observable,
                                                   public plat::Coding,
                                                   public std::enable_shared_from_this<PresetAudioMapping>
{
public:
    static const QString kClassName; // "PresetAudioMapping"

    PresetAudioMapping(); // for decoding
    ~PresetAudioMapping() override;
    static std::shared_ptr<PresetAudioMapping> mappingForEncodingLayout(
        const std::shared_ptr<QLXAudioChannelLayout> &layout, quint32 numberOfChannels,
        plat::ErrorPtr *error = nullptr);

    std::shared_ptr<QLXAudioChannelLayout> encodingLayout() const;
    std::vector<std::shared_ptr<PresetAudioMappingChannel>> channels() const;
    quint32 numChannels() const;
    std::shared_ptr<PresetAudioMappingChannel> channelAtIndex(quint32 index) const;

    std::optional<std::vector<std::shared_ptr<ChannelLabel>>> destinationChannelLabels(
        plat::ErrorPtr *error = nullptr) const;
    std::shared_ptr<QLXAudioChannelLayout> layoutForMatrixMixer(plat::ErrorPtr *error = nullptr) const;

    // An independent deep copy (null when its choices cannot be made).
    std::shared_ptr<PresetAudioMapping> copy() const;
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // "layout" and "volumes" read as nil and ignore writes.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    bool finishChannels(plat::ErrorPtr *error); // sets choices, starts forwarding
    void startForwarding();

    mutable std::mutex m_lock;
    std::shared_ptr<QLXAudioChannelLayout> m_encodingLayout;
    std::vector<std::shared_ptr<PresetAudioMappingChannel>> m_channels;
    std::vector<plat::ObservationToken> m_forwarding; // main thread
};
