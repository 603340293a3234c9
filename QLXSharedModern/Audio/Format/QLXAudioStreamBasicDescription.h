#pragma once
// The sample format of an audio stream as the engine, its nodes, its input
// queue and the sample-buffer conversions exchange it: one stream-format
// record plus the engine's two canonical 32-bit float formats, a cached
// media format description for making sample buffers, buffer-list
// allocation, a same-format test, the writer's output-settings map and the
// texts for logs and the graph diagram.
//
// Changing the record (channels, rate, canonical form) drops the cached
// media format description, so a later request describes the new format.
//
// Threads: the object's own recursive mutex guards the record and the
// cached description; each single access is atomic, a sequence of them is
// not.
#include "QLXSharedModernExport.h"

#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/FormatDescription.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

// Keys of the output-settings map (asAVFCompatibleDictionary).
QLXSHAREDMODERN_EXPORT extern const QString AVFormatIDKey;
QLXSHAREDMODERN_EXPORT extern const QString AVSampleRateKey;
QLXSHAREDMODERN_EXPORT extern const QString AVLinearPCMBitDepthKey;
QLXSHAREDMODERN_EXPORT extern const QString AVLinearPCMIsFloatKey;
QLXSHAREDMODERN_EXPORT extern const QString AVLinearPCMIsBigEndianKey;
QLXSHAREDMODERN_EXPORT extern const QString AVLinearPCMIsNonInterleaved;

class QLXSHAREDMODERN_EXPORT QLXAudioStreamBasicDescription
{
public:
    // Selection bits of describeFormat.
    enum DescribeBits : quint32 {
        kDescribeFormatID = 0x4,
        kDescribeRate = 0x8,
        kDescribeChannels = 0x10,
        kDescribeRateInKHz = 0x20,
        kDescribeEndianness = 0x40,
        kDescribeSignedness = 0x80,
        kDescribeAlignment = 0x100,
        kDescribePacking = 0x200,
        kDescribeBitDepth = 0x400,
        kDescribeInterleaving = 0x800,
        kDescribeSampleKind = 0x1000,
        kDescribeAll = 0xFFFFFFFFu,
        kDescribeShort = 0x1C,
        kDescribeDiagram = 0x38,
    };

    // No record: every test answers false, channels and rate 0.
    QLXAudioStreamBasicDescription();
    explicit QLXAudioStreamBasicDescription(const plat::AudioStreamFormat &asbd);
    // The engine's canonical non-interleaved 32-bit float format.
    QLXAudioStreamBasicDescription(quint32 channels, double sampleRate);
    static std::shared_ptr<QLXAudioStreamBasicDescription> nonInterleavedPCM(quint32 channels, double rate);

    // A copy with its own record and no cached media format description.
    QLXAudioStreamBasicDescription(const QLXAudioStreamBasicDescription &other);
    QLXAudioStreamBasicDescription &operator=(const QLXAudioStreamBasicDescription &other);
    std::shared_ptr<QLXAudioStreamBasicDescription> copy() const;
    ~QLXAudioStreamBasicDescription();

    // A copy of the record (nullopt without one).
    std::optional<plat::AudioStreamFormat> asbd() const;
    quint32 channels() const;
    double rate() const;
    void setChannels(quint32 channels);
    void setRate(double rate);
    // Rewrites the record to canonical 32-bit float, keeping the rate.
    void setCanonical(quint32 channels, bool interleaved);

    bool isPCM() const;
    bool isPCMFloat() const;
    bool isBigEndian() const;
    bool isInterleaved() const;
    // Same PCM-ness, interleaving, channels and rate; the first difference
    // fills *error ("Destination format %@ != %@ (... mismatch)").
    bool isSamePCMFormat(const QLXAudioStreamBasicDescription &destination, plat::ErrorPtr *error = nullptr) const;

    bool isEqualToDescription(const QLXAudioStreamBasicDescription &other) const;
    bool operator==(const QLXAudioStreamBasicDescription &other) const { return isEqualToDescription(other); }
    size_t hash() const;

    // The cached media format description, made on first request.
    plat::FormatDescriptionPtr currentAudioFormatDescription(plat::ErrorPtr *error = nullptr);
    // A new description from the record alone; replaces the cache.
    plat::FormatDescriptionPtr createFormat(plat::ErrorPtr *error = nullptr);
    void cleaupAudioFormatDescription();

    // A zero-filled buffer list for that many frames of this format; free it
    // with QLXAudioUtils::deallocateAudioBuffer. Null without a record.
    plat::AudioPlaneList *createAudioBufferList(quint32 frames) const;

    QVariantMap asAVFCompatibleDictionary() const;

    QString description() const;
    QString describeFormat(quint32 selection) const;
    QString describeFormatLong() const { return describeFormat(kDescribeAll); }
    QString describeFormatShort() const { return describeFormat(kDescribeShort); }

    // The text of a record as describeFormat makes it, for any record.
    static QString describeRecord(const plat::AudioStreamFormat &asbd, quint32 selection);

private:
    mutable std::recursive_mutex m_mutex;
    plat::FormatDescriptionPtr m_format;
    std::unique_ptr<plat::AudioStreamFormat> m_asbd;
};
