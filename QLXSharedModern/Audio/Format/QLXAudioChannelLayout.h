#pragma once
// A multichannel layout: which speaker or role each channel carries. Holds
// one channel-layout record (tag, bitmap, descriptions; 12 + 20 × n bytes,
// stored in archives and in asData() exactly as it lies in memory), its byte
// size and a display name. Every layout made here carries one description
// per channel; channel-indexed operations index the descriptions.
//
// Archived under the class name "QLXAudioChannelLayout" with the keys
// "audioChannelLayout" (the record) and "layoutSize"; the name is not
// archived but looked up again. A decoded record whose name cannot be looked
// up keeps its channels under a made-up name rather than being dropped, so a
// preset never loses its layout; a record whose data is shorter than its
// description count says decodes as null.
//
// Not synchronised: made and edited on the caller's thread.
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Audio/ChannelLabel.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdlib>
#include <memory>
#include <vector>

class QLXSHAREDMODERN_EXPORT QLXAudioChannelLayout : public plat::Coding
{
public:
    static const QString kClassName; // "QLXAudioChannelLayout"
    static const QString kAudioChannelLayoutKey; // "audioChannelLayout"
    static const QString kLayoutSizeKey; // "layoutSize"

    // For decoding: no record.
    QLXAudioChannelLayout();
    ~QLXAudioChannelLayout() override;

    static std::shared_ptr<QLXAudioChannelLayout> channelLayoutUsingTag(quint32 tag, plat::ErrorPtr *error = nullptr);
    static std::shared_ptr<QLXAudioChannelLayout> discreteChannelLayoutFor(quint32 channels,
                                                                           plat::ErrorPtr *error = nullptr);
    // Takes over a record made with the C allocator (it is freed with free()).
    static std::shared_ptr<QLXAudioChannelLayout> channelLayoutByTakingOwnershipOfExisting(
        plat::audio::ChannelLayout *layout, plat::ErrorPtr *error = nullptr);
    // One layout per standard tag of that channel count; null when there is
    // none or one cannot be made.
    static std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> possibleLayoutTagsForNumberOfChannels(
        quint32 channels, plat::ErrorPtr *error = nullptr);
    static std::optional<std::vector<quint32>> tagsForNumberOfChannels(quint32 channels,
                                                                       plat::ErrorPtr *error = nullptr);

    const plat::audio::ChannelLayout *layout() const { return m_layout.get(); }
    quint32 layoutSize() const { return m_layoutSize; }
    const QString &layoutTagName() const { return m_layoutTagName; }
    void setLayoutTagName(const QString &name) { m_layoutTagName = name; }

    quint32 channels() const;
    // layoutSize() bytes of the record (empty without a record).
    QByteArray asData() const;
    quint32 getChannelLayoutSize() const;
    quint32 labelForChannel(quint32 index) const;
    plat::audio::ChannelDescription descriptionForChannel(quint32 index) const;
    std::optional<std::vector<std::shared_ptr<ChannelLabel>>> validChannelLabels(plat::ErrorPtr *error = nullptr) const;

    void setAllChannelLabelsTo(quint32 label);
    bool setAllChannelLabelAtIndex(quint32 index, quint32 label, plat::ErrorPtr *error = nullptr);

    // A discrete layout of `channels` channels carrying this layout's labels
    // (sorted ascending first when `inChannelOrder`): one channel gets mono;
    // channels beyond the labels get unused.
    std::shared_ptr<QLXAudioChannelLayout> generateDiscreteLayoutWithDefaultChannelLabels(
        quint32 channels, plat::ErrorPtr *error = nullptr) const;
    std::shared_ptr<QLXAudioChannelLayout> generateDiscreteLayoutWithDefaultChannelLabels(
        quint32 channels, bool inChannelOrder, plat::ErrorPtr *error = nullptr) const;
    static std::vector<std::shared_ptr<ChannelLabel>> reorderLabelsForSaneChannelLayout(
        std::vector<std::shared_ptr<ChannelLabel>> labels);

    bool isEqual(const QLXAudioChannelLayout &other) const;
    QString description() const;
    std::shared_ptr<QLXAudioChannelLayout> copy() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    struct FreeLayout
    {
        void operator()(plat::audio::ChannelLayout *layout) const { std::free(layout); }
    };
    using LayoutBlock = std::unique_ptr<plat::audio::ChannelLayout, FreeLayout>;

    bool lookUpName(plat::ErrorPtr *error);

    LayoutBlock m_layout;
    quint32 m_layoutSize = 0;
    QString m_layoutTagName;
};
