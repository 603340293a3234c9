#include "Platform/Media/SampleBuffer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <utility>

namespace plat {

const QString SampleBuffer::kInvalidSampleBufferException = QStringLiteral("InvalidSampleBuffer");

namespace {

ErrorPtr invalidSample(const QString &message)
{
    return Error::make(kPlatformErrorDomain, SampleBuffer::kInvalidSampleBuffer, message);
}

} // namespace

bool SampleBuffer::validateContents(const Contents &contents, ErrorPtr *error)
{
    const FormatDescriptionPtr &format = contents.formatDescription;
    if (!format)
        return fail(error, invalidSample(QStringLiteral("A sample buffer needs a format description")));
    if (format->isVideo()) {
        if (!contents.imageBuffer)
            return fail(error, invalidSample(QStringLiteral("A video sample buffer needs an image buffer")));
        if (!format->matchesImageBuffer(*contents.imageBuffer))
            return fail(error, invalidSample(plat::format("Format %@ does not describe image buffer %@", format,
                                                          contents.imageBuffer)));
        if (contents.sampleCount != 1 || !contents.audioData.isEmpty())
            return fail(error, invalidSample(QStringLiteral("A video sample buffer holds one image and no audio")));
        return true;
    }
    if (!format->isAudio() || format->bytesPerFrame() < 1 || format->channelCount() < 1)
        return fail(error, invalidSample(plat::format("Format %@ describes neither pictures nor sound", format)));
    if (contents.imageBuffer)
        return fail(error, invalidSample(QStringLiteral("An audio sample buffer holds no image buffer")));
    const qint64 planes = format->isInterleaved() ? 1 : format->channelCount();
    qint64 frameBytes = 0;
    qint64 expectedBytes = 0;
    const bool overflows = __builtin_mul_overflow(qint64(format->bytesPerFrame()), planes, &frameBytes)
                           || __builtin_mul_overflow(contents.sampleCount, frameBytes, &expectedBytes);
    if (contents.sampleCount < 1 || overflows || expectedBytes != contents.audioData.size())
        return fail(error, invalidSample(plat::format("Audio data of %d bytes does not hold %d samples of %@",
                                                      contents.audioData.size(), contents.sampleCount, format)));
    return true;
}

std::shared_ptr<SampleBuffer> SampleBuffer::createForImageBuffer(PixelBufferPtr imageBuffer, const Timing &timing,
                                                                 FormatDescriptionPtr formatDescription,
                                                                 ErrorPtr *error)
{
    if (!imageBuffer) {
        fail(error, invalidSample(QStringLiteral("A video sample buffer needs an image buffer")));
        return nullptr;
    }
    Contents contents;
    contents.formatDescription = formatDescription ? std::move(formatDescription)
                                                   : FormatDescription::videoDescriptionForImageBuffer(*imageBuffer);
    contents.timing = timing;
    contents.imageBuffer = std::move(imageBuffer);
    contents.sampleCount = 1;
    if (!validateContents(contents, error))
        return nullptr;
    return std::make_shared<SampleBuffer>(Checked(), std::move(contents));
}

std::shared_ptr<SampleBuffer> SampleBuffer::createForAudio(const QByteArray &data, std::int64_t sampleCount,
                                                           FormatDescriptionPtr formatDescription, const Timing &timing,
                                                           ErrorPtr *error)
{
    Contents contents;
    contents.formatDescription = std::move(formatDescription);
    contents.timing = timing;
    contents.audioData = data;
    contents.sampleCount = sampleCount;
    if (contents.formatDescription && !contents.formatDescription->isAudio()) {
        fail(error, invalidSample(QStringLiteral("An audio sample buffer needs an audio format description")));
        return nullptr;
    }
    if (!validateContents(contents, error))
        return nullptr;
    return std::make_shared<SampleBuffer>(Checked(), std::move(contents));
}

SampleBuffer::SampleBuffer(Contents contents)
    : SampleBuffer(Checked(), checkedContents(std::move(contents)))
{}

SampleBuffer::SampleBuffer(Checked, Contents contents)
    : m_contents(std::move(contents))
    , m_attachments(m_contents.attachments)
{
    m_contents.attachments.clear();
}

SampleBuffer::Contents SampleBuffer::checkedContents(Contents contents)
{
    ErrorPtr error;
    if (!validateContents(contents, &error))
        throw Exception(kInvalidSampleBufferException, error->localizedDescription());
    return contents;
}

SampleBuffer::~SampleBuffer() = default;

std::shared_ptr<SampleBuffer> SampleBuffer::copyWithNewTiming(const Timing &timing) const
{
    Contents contents = m_contents;
    contents.timing = timing;
    contents.attachments = attachments();
    return std::make_shared<SampleBuffer>(Checked(), std::move(contents));
}

MediaTime SampleBuffer::decodeTimeStamp() const
{
    return m_contents.timing.decodeTimeStamp.isValid() ? m_contents.timing.decodeTimeStamp
                                                       : m_contents.timing.presentationTimeStamp;
}

std::int64_t SampleBuffer::numSamples() const { return m_contents.sampleCount; }

void SampleBuffer::setAttachment(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    m_attachments.insert(key, value);
}

QVariant SampleBuffer::attachment(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_attachments.value(key);
}

void SampleBuffer::removeAttachment(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_attachments.remove(key);
}

QVariantMap SampleBuffer::attachments() const
{
    std::lock_guard lock(m_mutex);
    return m_attachments;
}

QString SampleBuffer::description() const
{
    return plat::format("<SampleBuffer pts %@ dur %@ %@>", m_contents.timing.presentationTimeStamp,
                        m_contents.timing.duration, m_contents.formatDescription);
}

} // namespace plat
