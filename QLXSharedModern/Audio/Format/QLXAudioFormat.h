#pragma once
// An audio encoding format chosen in presets, named by its format
// identifier ('lpcm', 'aac ', 'alac', 'ima4'), with what its encoder
// accepts reduced to the short lists the presets offer: bit rates of
// 128-320 kbit/s, sample rates of 44.1-192 kHz and the channel layouts the
// encoder can write.
//
// Archived under the class name "QLXAudioFormat" with the key "_formatID"
// (64-bit); the name is looked up again when decoded.
//
// Not synchronised; every query asks the encoder service on the caller's
// thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>
#include <vector>

class QLXSHAREDMODERN_EXPORT QLXAudioFormat : public plat::Coding
{
public:
    static const QString kClassName; // "QLXAudioFormat"
    static const QString kFormatIDKey; // "_formatID"
    // Property identifiers of the two range lists.
    static constexpr quint32 kAvailableEncodeBitRates = 0x61656272; // 'aebr'
    static constexpr quint32 kAvailableEncodeSampleRates = 0x61657372; // 'aesr'

    QLXAudioFormat();
    explicit QLXAudioFormat(quint32 formatID);
    static std::shared_ptr<QLXAudioFormat> formatWithID(quint32 formatID);

    static std::optional<std::vector<quint32>> allFormatIDs(plat::ErrorPtr *error = nullptr);
    static std::vector<std::shared_ptr<QLXAudioFormat>> allFormats(plat::ErrorPtr *error = nullptr);
    static std::optional<std::vector<std::shared_ptr<QLXAudioFormat>>> formatsThatSupportNumberOfChannels(
        quint32 channels, plat::ErrorPtr *error = nullptr);

    quint32 formatID() const { return m_formatID; }
    void setFormatID(quint32 formatID) { m_formatID = formatID; }
    const QString &formatName() const { return m_formatName; }
    void setFormatName(const QString &name) { m_formatName = name; }
    bool isPCM() const;
    bool isAppleLossless() const;
    void fillInDetails();

    std::optional<std::vector<quint32>> encodableBitrates(plat::ErrorPtr *error = nullptr) const;
    std::optional<std::vector<quint32>> validSampleRates(plat::ErrorPtr *error = nullptr) const;
    static quint32 minimumBitRateForNumberOfChannels(quint32 channels);
    quint32 validateSampleRate(quint32 rate, plat::ErrorPtr *error = nullptr) const;
    std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> possibleEncodingChannelLayouts(
        quint32 channels, plat::ErrorPtr *error = nullptr) const;
    std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> allPossibleEncodingChannelLayouts(
        plat::ErrorPtr *error = nullptr) const;

    std::optional<std::vector<quint32>> layoutTagsForNumberOfChannels(quint32 channels,
                                                                      plat::ErrorPtr *error = nullptr) const;
    static std::optional<std::vector<std::shared_ptr<QLXAudioChannelLayout>>> makeQLXLayoutsFromAudioChannelTags(
        const std::vector<quint32> &tags, plat::ErrorPtr *error = nullptr);
    // Maps of "min" and "max"; nullopt when the list cannot be sized, empty
    // when it cannot be read.
    std::optional<QVariantList> getListOfAudioValueRangePropertyID(quint32 propertyID, const QString &what,
                                                                   plat::ErrorPtr *error = nullptr) const;
    // The distinct range tops within low ... high, ascending.
    static std::vector<quint32> discreteSetBasedOnMax(const QVariantList &ranges, int low, int high);

    bool isEqualToFormat(const QLXAudioFormat *other) const { return other && other->m_formatID == m_formatID; }
    bool operator==(const QLXAudioFormat &other) const { return isEqualToFormat(&other); }
    size_t hash() const { return m_formatID; }
    QString description() const;
    std::shared_ptr<QLXAudioFormat> copy() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    quint32 m_formatID = 0;
    QString m_formatName;
};
