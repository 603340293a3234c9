#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

const QString AVFormatIDKey = QStringLiteral("AVFormatIDKey");
const QString AVSampleRateKey = QStringLiteral("AVSampleRateKey");
const QString AVLinearPCMBitDepthKey = QStringLiteral("AVLinearPCMBitDepthKey");
const QString AVLinearPCMIsFloatKey = QStringLiteral("AVLinearPCMIsFloatKey");
const QString AVLinearPCMIsBigEndianKey = QStringLiteral("AVLinearPCMIsBigEndianKey");
const QString AVLinearPCMIsNonInterleaved = QStringLiteral("AVLinearPCMIsNonInterleaved");

namespace {

plat::AudioStreamFormat asbdCanonicalRecord(double rate, quint32 channels, bool interleaved)
{
    plat::AudioStreamFormat record;
    record.sampleRate = rate;
    record.formatID = plat::kAudioFormatLinearPCM;
    record.formatFlags = plat::kAudioFormatFlagIsFloat | plat::kAudioFormatFlagIsPacked
                         | (interleaved ? 0u : plat::kAudioFormatFlagIsNonInterleaved);
    record.bytesPerPacket = interleaved ? 4 * channels : 4;
    record.framesPerPacket = 1;
    record.bytesPerFrame = record.bytesPerPacket;
    record.channelsPerFrame = channels;
    record.bitsPerChannel = 32;
    return record;
}

QString asbdFourCharText(quint32 code)
{
    char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return plat::format("%-4.4s", text);
}

int asbdAppleLosslessBitDepth(quint32 flags)
{
    switch (flags) {
    case 1: return 16;
    case 2: return 20;
    case 3: return 24;
    case 4: return 32;
    default: return 24;
    }
}

} // namespace

QLXAudioStreamBasicDescription::QLXAudioStreamBasicDescription() = default;

QLXAudioStreamBasicDescription::QLXAudioStreamBasicDescription(const plat::AudioStreamFormat &asbd)
    : m_asbd(std::make_unique<plat::AudioStreamFormat>(asbd))
{}

QLXAudioStreamBasicDescription::QLXAudioStreamBasicDescription(quint32 channels, double sampleRate)
    : m_asbd(std::make_unique<plat::AudioStreamFormat>(asbdCanonicalRecord(sampleRate, channels, false)))
{}

std::shared_ptr<QLXAudioStreamBasicDescription> QLXAudioStreamBasicDescription::nonInterleavedPCM(quint32 channels,
                                                                                                  double rate)
{
    return std::make_shared<QLXAudioStreamBasicDescription>(channels, rate);
}

QLXAudioStreamBasicDescription::QLXAudioStreamBasicDescription(const QLXAudioStreamBasicDescription &other)
{
    std::lock_guard lock(other.m_mutex);
    if (other.m_asbd)
        m_asbd = std::make_unique<plat::AudioStreamFormat>(*other.m_asbd);
}

QLXAudioStreamBasicDescription &QLXAudioStreamBasicDescription::operator=(const QLXAudioStreamBasicDescription &other)
{
    if (this == &other)
        return *this;
    std::optional<plat::AudioStreamFormat> record = other.asbd();
    std::lock_guard lock(m_mutex);
    m_asbd = record ? std::make_unique<plat::AudioStreamFormat>(*record) : nullptr;
    m_format.reset();
    return *this;
}

std::shared_ptr<QLXAudioStreamBasicDescription> QLXAudioStreamBasicDescription::copy() const
{
    return std::make_shared<QLXAudioStreamBasicDescription>(*this);
}

QLXAudioStreamBasicDescription::~QLXAudioStreamBasicDescription() = default;

std::optional<plat::AudioStreamFormat> QLXAudioStreamBasicDescription::asbd() const
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return std::nullopt;
    return *m_asbd;
}

quint32 QLXAudioStreamBasicDescription::channels() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd ? m_asbd->channelsPerFrame : 0;
}

double QLXAudioStreamBasicDescription::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd ? m_asbd->sampleRate : 0.0;
}

void QLXAudioStreamBasicDescription::setChannels(quint32 channels)
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return;
    m_asbd->channelsPerFrame = channels;
    m_format.reset();
}

void QLXAudioStreamBasicDescription::setRate(double rate)
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return;
    m_asbd->sampleRate = rate;
    m_format.reset();
}

void QLXAudioStreamBasicDescription::setCanonical(quint32 channels, bool interleaved)
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return;
    *m_asbd = asbdCanonicalRecord(m_asbd->sampleRate, channels, interleaved);
    m_format.reset();
}

bool QLXAudioStreamBasicDescription::isPCM() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd && m_asbd->formatID == plat::kAudioFormatLinearPCM;
}

bool QLXAudioStreamBasicDescription::isPCMFloat() const
{
    std::lock_guard lock(m_mutex);
    return isPCM() && (m_asbd->formatFlags & plat::kAudioFormatFlagIsFloat) != 0;
}

bool QLXAudioStreamBasicDescription::isBigEndian() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd && (m_asbd->formatFlags & plat::kAudioFormatFlagIsBigEndian) != 0;
}

bool QLXAudioStreamBasicDescription::isInterleaved() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd && (m_asbd->formatFlags & plat::kAudioFormatFlagIsNonInterleaved) == 0;
}

bool QLXAudioStreamBasicDescription::isSamePCMFormat(const QLXAudioStreamBasicDescription &destination,
                                                     plat::ErrorPtr *error) const
{
    const char *mismatch = nullptr;
    if (isPCM() != destination.isPCM())
        mismatch = "Destination format %@ != %@ (PCM mismatch)";
    else if (isInterleaved() != destination.isInterleaved())
        mismatch = "Destination format %@ != %@ (interleaved mismatch)";
    else if (channels() != destination.channels())
        mismatch = "Destination format %@ != %@ (channel count mismatch)";
    else if (rate() != destination.rate())
        mismatch = "Destination format %@ != %@ (sample rate mismatch)";
    if (!mismatch)
        return true;
    ErrorDomain::setError(error, mismatch, destination.description(), description());
    return false;
}

bool QLXAudioStreamBasicDescription::isEqualToDescription(const QLXAudioStreamBasicDescription &other) const
{
    return this == &other || description() == other.description();
}

size_t QLXAudioStreamBasicDescription::hash() const { return qHash(description()); }

plat::FormatDescriptionPtr QLXAudioStreamBasicDescription::currentAudioFormatDescription(plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (!m_format)
        m_format = createFormat(error);
    return m_format;
}

plat::FormatDescriptionPtr QLXAudioStreamBasicDescription::createFormat(plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    cleaupAudioFormatDescription();
    qint64 status = plat::FormatDescription::kInvalidFormatDescription;
    plat::FormatDescriptionPtr made;
    if (m_asbd && m_asbd->isLinearPCM() && !m_asbd->isBigEndian()) {
        std::optional<plat::FormatDescription::AudioSampleFormat> sampleFormat;
        if (m_asbd->isFloat() && m_asbd->bitsPerChannel == 32)
            sampleFormat = plat::FormatDescription::AudioSampleFormat::Float32;
        else if (!m_asbd->isFloat() && m_asbd->isSignedInteger() && m_asbd->bitsPerChannel == 16)
            sampleFormat = plat::FormatDescription::AudioSampleFormat::SignedInt16;
        if (sampleFormat) {
            plat::ErrorPtr makeError;
            made = plat::FormatDescription::audioDescription(m_asbd->sampleRate, int(m_asbd->channelsPerFrame),
                                                             *sampleFormat, m_asbd->isInterleaved(), &makeError);
            if (makeError)
                status = makeError->code();
        }
    }
    if (!made) {
        ErrorDomain::setError(error, status, "Cannot construct CMAudioFormatDescription from the ASBD, code %d",
                              qint32(status));
        return nullptr;
    }
    return made;
}

void QLXAudioStreamBasicDescription::cleaupAudioFormatDescription()
{
    std::lock_guard lock(m_mutex);
    m_format.reset();
}

plat::AudioPlaneList *QLXAudioStreamBasicDescription::createAudioBufferList(quint32 frames) const
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return nullptr;
    return QLXAudioUtils::allocateAudioBuffer(m_asbd.get(), qint32(frames));
}

QVariantMap QLXAudioStreamBasicDescription::asAVFCompatibleDictionary() const
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return {};
    return {{AVFormatIDKey, QVariant::fromValue<quint32>(m_asbd->formatID)},
            {AVSampleRateKey, m_asbd->sampleRate},
            {AVLinearPCMBitDepthKey, QVariant::fromValue<quint32>(m_asbd->bitsPerChannel)},
            {AVLinearPCMIsFloatKey, isPCMFloat()},
            {AVLinearPCMIsBigEndianKey, isBigEndian()},
            {AVLinearPCMIsNonInterleaved, !isInterleaved()}};
}

QString QLXAudioStreamBasicDescription::description() const
{
    std::lock_guard lock(m_mutex);
    if (!m_asbd)
        return QStringLiteral("<ASBD: >");
    return QStringLiteral("<ASBD: ") + QLXAudioUtils::describeFormat(m_asbd.get()) + QStringLiteral(">");
}

QString QLXAudioStreamBasicDescription::describeFormat(quint32 selection) const
{
    std::optional<plat::AudioStreamFormat> record = asbd();
    return record ? describeRecord(*record, selection) : QString();
}

QString QLXAudioStreamBasicDescription::describeRecord(const plat::AudioStreamFormat &asbd, quint32 selection)
{
    QStringList items;
    if (selection & kDescribeFormatID)
        items << asbdFourCharText(asbd.formatID);
    if (selection & kDescribeChannels)
        items << plat::format("%d ch", int(asbd.channelsPerFrame));
    if (selection & kDescribeRate) {
        const bool wide = asbd.sampleRate >= 100000.0;
        if (selection & kDescribeRateInKHz)
            items << plat::format("%*.0f kHz", wide ? 2 : 3, asbd.sampleRate / 1000.0);
        else
            items << plat::format("%*.0f Hz", wide ? 6 : 5, asbd.sampleRate);
    }
    if (asbd.formatID == plat::kAudioFormatAppleLossless) {
        if (selection & kDescribeBitDepth)
            items << plat::format("%dbits, %d fames/packet", asbdAppleLosslessBitDepth(asbd.formatFlags),
                                  int(asbd.framesPerPacket));
    } else if (asbd.formatID == plat::kAudioFormatLinearPCM) {
        const bool nonInterleaved = (asbd.formatFlags & plat::kAudioFormatFlagIsNonInterleaved) != 0;
        const quint32 divisor = nonInterleaved ? 1 : asbd.channelsPerFrame;
        const quint32 wordSize = (divisor == 0 || asbd.bytesPerFrame == 0) ? 0 : asbd.bytesPerFrame / divisor;
        const bool isFloat = asbd.isFloat();
        if (selection & kDescribeBitDepth)
            items << plat::format("%dbit", int(asbd.bitsPerChannel));
        if ((selection & kDescribeEndianness) && wordSize >= 2)
            items << (asbd.isBigEndian() ? QStringLiteral("big-endian") : QStringLiteral("little-endian"));
        if ((selection & kDescribeSignedness) && !isFloat)
            items << (asbd.isSignedInteger() ? QStringLiteral("signed") : QStringLiteral("unsigned"));
        if (selection & kDescribeSampleKind)
            items << (isFloat ? QStringLiteral("float") : QStringLiteral("integer"));
        const bool wordWiderThanBits = wordSize > 0 && wordSize * 8 != asbd.bitsPerChannel;
        if ((selection & kDescribePacking) && wordWiderThanBits)
            items << plat::format(asbd.isPacked() ? "packed in %d bytes" : "unpacked in %d bytes", int(wordSize));
        if ((selection & kDescribeAlignment) && wordSize > 0
            && (wordSize * 8 != asbd.bitsPerChannel || asbd.bitsPerChannel % 8 != 0))
            items << (asbd.isAlignedHigh() ? QStringLiteral("high-aligned") : QStringLiteral("low-aligned"));
        if (selection & kDescribeInterleaving)
            items << (nonInterleaved ? QStringLiteral("deinterleaved") : QStringLiteral("interleaved"));
    } else if (selection & kDescribeBitDepth) {
        items << plat::format("%d bits/channel", int(asbd.bitsPerChannel))
              << plat::format("%d bytes/packet", int(asbd.bytesPerPacket))
              << plat::format("%d frames/packet", int(asbd.framesPerPacket))
              << plat::format("%d bytes/frame", int(asbd.bytesPerFrame));
    }
    return items.join(QStringLiteral(", "));
}
