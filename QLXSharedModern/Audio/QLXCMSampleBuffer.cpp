#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QStringList>

#include <cstring>

const QString QLXCMSampleBuffer::kErrorDomain = QStringLiteral("QLXCMSampleBuffer");

namespace {

constexpr quint32 kSampleBufferMuxedType = 0x6D757878; // 'muxx'

plat::ErrorPtr sampleBufferTimingError(qint64 code, const QString &message)
{
    return plat::Error::make(QLXCMSampleBuffer::kErrorDomain, code, message);
}

QString sampleBufferJoinedPairs(const QVariantMap &values)
{
    QStringList pairs;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        pairs << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    return pairs.join(QStringLiteral(", "));
}

} // namespace

bool QLXCMSampleBuffer::isAudioBufferListValid(const plat::AudioPlaneList *list, plat::ErrorPtr *error)
{
    if (!list) {
        ErrorDomain::setError(error, "The ABL is nil, cannot convert");
        return false;
    }
    for (quint32 i = 0; i < list->count(); ++i) {
        if (!(*list)[i].data) {
            ErrorDomain::setError(error, "Data for channel %d is nil, cannot convert", qint32(i));
            return false;
        }
    }
    return true;
}

plat::SampleBufferPtr QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(const plat::AudioPlaneList *list,
                                                                               QLXAudioStreamBasicDescription &asbd,
                                                                               plat::ErrorPtr *error)
{
    return createSampleBufferFromAudioBufferList(list, asbd, plat::MediaTime::zero(), error);
}

plat::SampleBufferPtr QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(const plat::AudioPlaneList *list,
                                                                               QLXAudioStreamBasicDescription &asbd,
                                                                               const plat::MediaTime &presentationTime,
                                                                               plat::ErrorPtr *error)
{
    if (!isAudioBufferListValid(list, error))
        return nullptr;
    const std::optional<plat::AudioStreamFormat> record = asbd.asbd();
    if (!record || record->bytesPerFrame == 0 || list->count() == 0) {
        ErrorDomain::setError(error, "Unable to create a sample buffer with %d frames, format: %@, error: %d", 0,
                              asbd.description(), qint32(plat::SampleBuffer::kInvalidSampleBuffer));
        return nullptr;
    }
    const quint32 frames = (*list)[0].byteSize / record->bytesPerFrame;
    plat::FormatDescriptionPtr format = asbd.currentAudioFormatDescription(error);
    if (!format)
        return nullptr;
    // Planes one after another (one per channel when non-interleaved).
    const qsizetype planeBytes = qsizetype(frames) * record->bytesPerFrame;
    QByteArray data(planeBytes * qsizetype(list->count()), Qt::Uninitialized);
    for (quint32 i = 0; i < list->count(); ++i) {
        const qsizetype copied = std::min<qsizetype>(planeBytes, (*list)[i].byteSize);
        std::memcpy(data.data() + i * planeBytes, (*list)[i].data, size_t(copied));
        if (copied < planeBytes)
            std::memset(data.data() + i * planeBytes + copied, 0, size_t(planeBytes - copied));
    }
    plat::SampleBuffer::Timing timing;
    timing.duration = plat::MediaTime::make(1, std::int32_t(record->sampleRate));
    timing.presentationTimeStamp = presentationTime;
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    plat::ErrorPtr makeError;
    plat::SampleBufferPtr buffer = plat::SampleBuffer::createForAudio(data, frames, format, timing, &makeError);
    if (!buffer) {
        ErrorDomain::setError(error, "Unable to create a sample buffer with %d frames, format: %@, error: %d",
                              qint32(frames), QStringLiteral("<todo>"),
                              qint32(makeError ? makeError->code() : plat::SampleBuffer::kInvalidSampleBuffer));
        return nullptr;
    }
    return buffer;
}

plat::SampleBufferPtr QLXCMSampleBuffer::createCopyOf(const plat::SampleBufferPtr &buffer, plat::ErrorPtr *error,
                                                      const TimingHandler &handler)
{
    if (!handler) {
        ErrorDomain::setError(error, "Callback handler is not optional");
        return nullptr;
    }
    if (!buffer) {
        if (error)
            *error = sampleBufferTimingError(
                plat::SampleBuffer::kInvalidSampleBuffer,
                QStringLiteral("Error getting the number of timing info samples to copy, code %1")
                    .arg(plat::SampleBuffer::kInvalidSampleBuffer));
        return nullptr;
    }
    plat::SampleBuffer::Timing timing = buffer->timing();
    handler(buffer, 0, timing);
    plat::SampleBufferPtr copy = buffer->copyWithNewTiming(timing);
    if (!copy && error)
        *error = sampleBufferTimingError(
            plat::SampleBuffer::kInvalidSampleBuffer,
            QStringLiteral("Unable to construct a new sample buffer with different timing. Code %1")
                .arg(plat::SampleBuffer::kInvalidSampleBuffer));
    return copy;
}

plat::SampleBufferPtr QLXCMSampleBuffer::subtractTime(const plat::MediaTime &time, const plat::SampleBufferPtr &buffer,
                                                      plat::ErrorPtr *error)
{
    return createCopyOf(buffer, error, [&time](const plat::SampleBufferPtr &, qint64, plat::SampleBuffer::Timing &t) {
        if (t.presentationTimeStamp.isValid())
            t.presentationTimeStamp = t.presentationTimeStamp.subtract(time);
        if (t.decodeTimeStamp.isValid())
            t.decodeTimeStamp = t.decodeTimeStamp.subtract(time);
    });
}

plat::SampleBufferPtr QLXCMSampleBuffer::multiplySampleBuffer(const plat::SampleBufferPtr &buffer, double factor,
                                                              plat::ErrorPtr *error)
{
    return createCopyOf(buffer, error, [factor](const plat::SampleBufferPtr &, qint64, plat::SampleBuffer::Timing &t) {
        if (t.presentationTimeStamp.isValid())
            t.presentationTimeStamp = t.presentationTimeStamp.multiplyByFloat64(factor);
        if (t.decodeTimeStamp.isValid())
            t.decodeTimeStamp = t.decodeTimeStamp.multiplyByFloat64(factor);
    });
}

plat::SampleBufferPtr QLXCMSampleBuffer::createCopyOf(const plat::SampleBufferPtr &buffer,
                                                      const plat::MediaTime &presentationTime,
                                                      const plat::MediaTime &decodeTime, plat::ErrorPtr *error)
{
    return createCopyOf(buffer, error, [&](const plat::SampleBufferPtr &, qint64, plat::SampleBuffer::Timing &t) {
        t.presentationTimeStamp = presentationTime;
        t.decodeTimeStamp = decodeTime;
    });
}

plat::SampleBufferPtr QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(const plat::PixelBufferPtr &pixelBuffer,
                                                                         const plat::SampleBuffer::Timing *timing,
                                                                         plat::ErrorPtr *error)
{
    if (!pixelBuffer) {
        ErrorDomain::setError(
            error, "Quite difficult to wrap nil into a CMSampleBuffer ref, might not be what you had in mind");
        return nullptr;
    }
    plat::FormatDescriptionPtr format = plat::FormatDescription::videoDescriptionForImageBuffer(*pixelBuffer);
    if (!format) {
        ErrorDomain::setError(error, "Unable to get the video format description from the pixel buffer. Result %d",
                              qint32(plat::FormatDescription::kInvalidFormatDescription));
        return nullptr;
    }
    plat::ErrorPtr makeError;
    plat::SampleBufferPtr buffer = plat::SampleBuffer::createForImageBuffer(
        pixelBuffer, timing ? *timing : plat::SampleBuffer::Timing {}, format, &makeError);
    if (!buffer) {
        ErrorDomain::setError(error, "Unable to construct the CMSampleBuffer from the previous frame. Result %d",
                              qint32(makeError ? makeError->code() : plat::SampleBuffer::kInvalidSampleBuffer));
        return nullptr;
    }
    return buffer;
}

plat::AudioPlaneList *QLXCMSampleBuffer::createAudioBufferListFromCMSampleBuffer(const plat::SampleBufferPtr &buffer,
                                                                                 plat::SampleBufferPtr *outBlockBuffer,
                                                                                 plat::ErrorPtr *error)
{
    if (!outBlockBuffer) {
        ErrorDomain::setError(
            error, "You must specify an outBlockBuffer, otherwise you're setting yourself up for a memory leak");
        return nullptr;
    }
    if (!buffer || !buffer->formatDescription() || !buffer->formatDescription()->isAudio()) {
        ErrorDomain::setError(error, "Error getting the size of the ABLs from the dequeue sample buffer.");
        return nullptr;
    }
    const plat::FormatDescription &format = *buffer->formatDescription();
    const int planes = format.isInterleaved() ? 1 : format.channelCount();
    const qint64 planeBytes = buffer->numSamples() * qint64(format.bytesPerFrame());
    const QByteArray &data = buffer->audioData();
    if (planes <= 0 || planeBytes < 0 || planeBytes > std::numeric_limits<quint32>::max()
        || data.size() < planeBytes * planes) {
        ErrorDomain::setError(error, "Error getting ABLs from the dequeue sample buffer, %d. Buff has %d samples.",
                              qint32(plat::SampleBuffer::kInvalidSampleBuffer), qint32(buffer->numSamples()));
        return nullptr;
    }
    auto *list = new plat::AudioPlaneList(quint32(planes));
    for (int i = 0; i < planes; ++i) {
        (*list)[quint32(i)].channelCount = format.isInterleaved() ? quint32(format.channelCount()) : 1;
        (*list)[quint32(i)].byteSize = quint32(planeBytes);
        (*list)[quint32(i)].data = const_cast<char *>(data.constData()) + i * planeBytes;
    }
    *outBlockBuffer = buffer;
    return list;
}

void QLXCMSampleBuffer::freeAudioBufferList(plat::AudioPlaneList *list) { delete list; }

bool QLXCMSampleBuffer::isVideoSampleBuffer(const plat::SampleBufferPtr &buffer)
{
    return buffer && buffer->formatDescription() && buffer->formatDescription()->isVideo();
}

QString QLXCMSampleBuffer::typeOfFormatDescription(const plat::FormatDescriptionPtr &format)
{
    if (!format)
        return QStringLiteral("Unknown");
    if (format->isVideo())
        return QStringLiteral("Video");
    if (format->isAudio())
        return QStringLiteral("Audio");
    if (quint32(format->mediaType()) == kSampleBufferMuxedType)
        return QStringLiteral("Muxed");
    return QStringLiteral("Unknown");
}

QString QLXCMSampleBuffer::describeSampleBufferShort(const plat::SampleBufferPtr &buffer)
{
    return describeBufferSpecifics(buffer, true);
}

QString QLXCMSampleBuffer::describeSampleBuffer(const plat::SampleBufferPtr &buffer)
{
    if (!buffer)
        return QString();
    return QStringLiteral("Type: %1, # samples: %2, %3")
        .arg(typeOfFormatDescription(buffer->formatDescription()))
        .arg(buffer->numSamples())
        .arg(describeBufferSpecifics(buffer, false));
}

QString QLXCMSampleBuffer::describeBufferSpecifics(const plat::SampleBufferPtr &buffer, bool shortDescription)
{
    if (!buffer || !buffer->formatDescription())
        return QString();
    if (buffer->formatDescription()->isAudio())
        return describeAudioBuffer(buffer, shortDescription);
    if (buffer->formatDescription()->isVideo())
        return describeVideoBuffer(buffer, shortDescription);
    return QString();
}

QString QLXCMSampleBuffer::describeAudioBuffer(const plat::SampleBufferPtr &buffer, bool shortDescription)
{
    const plat::FormatDescriptionPtr &format = buffer ? buffer->formatDescription() : nullptr;
    if (!format || !format->isAudio())
        return QStringLiteral("<nil - no asbd in buffer description>");
    const bool isFloat = format->sampleFormat() == plat::FormatDescription::AudioSampleFormat::Float32;
    const auto record = plat::AudioStreamFormat::linearPCM(format->sampleRate(), quint32(format->channelCount()),
                                                           isFloat ? 32 : 16, isFloat, format->isInterleaved());
    QLXAudioStreamBasicDescription description(record);
    return shortDescription ? description.describeFormatShort() : description.describeFormatLong();
}

QString QLXCMSampleBuffer::describeVideoBuffer(const plat::SampleBufferPtr &buffer, bool)
{
    const plat::FormatDescriptionPtr &format = buffer ? buffer->formatDescription() : nullptr;
    if (!format)
        return QString();
    const QSize size = format->dimensions();
    const plat::PixelBufferPtr &image = buffer->imageBuffer();
    const QVariantMap attachments = image ? image->attachments(plat::PixelBuffer::AttachmentMode::ShouldPropagate)
                                          : QVariantMap();
    const quint32 subType = format->mediaSubType();
    const char code[5] = {char(subType >> 24), char(subType >> 16), char(subType >> 8), char(subType), 0};
    return QStringLiteral("%1 x %2, Presentation: %3 x %4, Aperture: %5, codec: %6, attachments: %7,  extensions: %8")
        .arg(size.width())
        .arg(size.height())
        .arg(QString::number(double(size.width()), 'f', 6), QString::number(double(size.height()), 'f', 6))
        .arg(QStringLiteral("{{0, 0}, {%1, %2}}").arg(size.width()).arg(size.height()))
        .arg(QString::fromLatin1(code), sampleBufferJoinedPairs(attachments),
             sampleBufferJoinedPairs(format->extensions()));
}
