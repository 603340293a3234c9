#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

const QString QLXAudioUtils::kExceptionName = QStringLiteral("QLXAudio");

QLXAudioUtils::~QLXAudioUtils() = default;

void QLXAudioUtils::raiseStatus(qint32 status, const QString &text)
{
    QString reason = status == kExclusiveAccessStatus
                         ? plat::format("some other application already has exclusive access to the device (%@)", text)
                         : text;
    reason.truncate(kMaximumReasonLength);
    raiseAudioException(plat::format("%@, %d", reason, status));
}

void QLXAudioUtils::raiseAudioException(const QString &reason) { throw plat::Exception(kExceptionName, reason); }

// --- buffer lists ---------------------------------------------------------------

plat::AudioPlaneList *QLXAudioUtils::allocateAudioBuffer(const plat::AudioStreamFormat *format, qint32 frames)
{
    if (!format)
        raiseAudioException(QStringLiteral("An AudioStreamBasicDescription must be supplied"));
    const bool interleaved = format->isInterleaved();
    const quint32 planes = format->planeCount();
    plat::AudioPlaneList *list = nullptr;
    try {
        list = new plat::AudioPlaneList(planes);
    } catch (const std::bad_alloc &) {
        if (!interleaved)
            raiseAudioException(
                plat::format("Cannot allocate memory for audio buffer list, %ld channels", format->channelsPerFrame));
        return nullptr;
    }
    const quint64 bytes = frames < 0 ? ~quint64(0) : format->planeByteSize(quint64(frames));
    for (quint32 p = 0; p < planes; ++p) {
        void *data = bytes <= 0xFFFFFFFFu ? std::calloc(std::max<quint64>(bytes, 1), 1) : nullptr;
        if (!data) {
            deallocateAudioBuffer(list);
            if (interleaved)
                raiseAudioException(QStringLiteral("Cannot allocate memory for interleaved audio buffer"));
            raiseAudioException(plat::format("Cannot allocate memory for deinterleaved audio buffer channel %ld", p));
        }
        (*list)[p] = plat::AudioPlane {format->channelsPerPlane(), quint32(bytes), data};
    }
    return list;
}

void QLXAudioUtils::deallocateAudioBuffer(plat::AudioPlaneList *list)
{
    if (!list)
        return;
    for (plat::AudioPlane &plane : *list)
        std::free(plane.data);
    delete list;
}

// --- buffer sizing ----------------------------------------------------------------

quint32 QLXAudioUtils::bufferFramesForMaximumBufferSizes(quint32 sourceMaximumFrames, quint32 destinationMaximumFrames,
                                                         double inputSampleRate, double outputSampleRate, float seconds)
{
    const auto truncated = [](double value) {
        return value <= 0 || std::isnan(value) ? 0u : value >= 4294967295.0 ? 0xFFFFFFFFu : quint32(value);
    };
    const quint32 sourceFrames = truncated(std::ceil(sourceMaximumFrames * 1.1));
    const quint32 destinationFrames = truncated(std::ceil(destinationMaximumFrames * 1.1));
    quint32 destinationInInput = outputSampleRate > 0
                                     ? truncated(std::ceil(destinationFrames * inputSampleRate / outputSampleRate))
                                     : 0;
    if (inputSampleRate != outputSampleRate)
        destinationInInput += 16;
    const double wanted = double(seconds) * inputSampleRate;
    return truncated(std::max(wanted, double(sourceFrames) + double(destinationInInput)));
}

// --- format descriptions --------------------------------------------------------

namespace {

QString describeLinearPCM(const plat::AudioStreamFormat &format)
{
    const quint32 word = format.sampleWordSize();
    const QString endian = word < 2               ? QString()
                           : format.isBigEndian() ? QStringLiteral(" big-endian")
                                                  : QStringLiteral(" little-endian");
    const QString sign = format.isFloat()           ? QString()
                         : format.isSignedInteger() ? QStringLiteral(" signed")
                                                    : QStringLiteral(" unsigned");
    const QString kind = format.isFloat() ? QStringLiteral("float") : QStringLiteral("integer");
    QString packing;
    if (word > 0 && format.packednessIsSignificant())
        packing = plat::format(format.isPacked() ? "packed in %d bytes" : "unpacked in %d bytes", word);
    QString alignment;
    if (word > 0 && format.alignmentIsSignificant())
        alignment = format.isAlignedHigh() ? QStringLiteral(" high-aligned") : QStringLiteral(" low-aligned");
    const QString separator = (packing.isEmpty() && alignment.isEmpty()) ? QString() : QStringLiteral(", ");
    const QString interleaving = format.isInterleaved() ? QStringLiteral(", interleaved")
                                                        : QStringLiteral(", deinterleaved");
    return plat::format("%d-bit%@%@ %@%@%@%@%@", format.bitsPerChannel, endian, sign, kind, separator, packing,
                        alignment, interleaving);
}

QString describeAppleLossless(const plat::AudioStreamFormat &format)
{
    int sourceBits = 24;
    switch (format.formatFlags) {
    case 1: sourceBits = 16; break;
    case 2: sourceBits = 20; break;
    case 3: sourceBits = 24; break;
    case 4: sourceBits = 32; break;
    default: break;
    }
    return plat::format("%d-bits, %d frames/packet", sourceBits, format.framesPerPacket);
}

} // namespace

QString QLXAudioUtils::describeCAFormat(const plat::AudioStreamFormat &format)
{
    QString text = plat::format("%2d ch, %6.0f Hz, '%-4.4s' (0x%08X) ", format.channelsPerFrame, format.sampleRate,
                                plat::fourCharCodeText(format.formatID), format.formatFlags);
    if (format.formatID == plat::kAudioFormatLinearPCM)
        text += describeLinearPCM(format);
    else if (format.formatID == plat::kAudioFormatAppleLossless)
        text += describeAppleLossless(format);
    else
        text += plat::format("%d bits/channel, %d bytes/packet, %d frames/packet, %d bytes/frame",
                             format.bitsPerChannel, format.bytesPerPacket, format.framesPerPacket,
                             format.bytesPerFrame);
    return text;
}

QString QLXAudioUtils::describeFormat(const plat::AudioStreamFormat *format)
{
    return describeCAFormat(format ? *format : plat::AudioStreamFormat());
}
