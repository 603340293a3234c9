#pragma once
// One media sample on its way through capture, processing and writing: a
// format description, timing (presentation and decode time, duration),
// attachments, and either an image buffer or a block of audio samples.
//
// Contents and timing never change after the buffer is made; a copy with new
// timing shares the pixels or audio data (no copy of the samples). The
// attachments are guarded by the buffer's own mutex. Every member may be
// called from any thread.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

namespace plat {

class PLAT_MEDIA_EXPORT SampleBuffer
{
public:
    struct Timing
    {
        MediaTime duration;
        MediaTime presentationTimeStamp;
        MediaTime decodeTimeStamp; // invalid when the same as presentation
    };

    // What a buffer holds; checked by the factories.
    struct Contents
    {
        FormatDescriptionPtr formatDescription;
        Timing timing;
        PixelBufferPtr imageBuffer;
        QByteArray audioData;
        std::int64_t sampleCount = 0;
        QVariantMap attachments;
    };

    static constexpr qint64 kInvalidSampleBuffer = PlatformErrorCode::kInvalidSampleBuffer;
    // Thrown by the constructor for contents validateContents() refuses.
    static const QString kInvalidSampleBufferException; // "InvalidSampleBuffer"

private:
    // Only the factories, which checked the contents already, can name it.
    struct Checked
    {
        explicit Checked() = default;
    };

public:
    // A video sample of the image buffer; the description is made from the
    // buffer when null, and must match it otherwise.
    static std::shared_ptr<SampleBuffer> createForImageBuffer(PixelBufferPtr imageBuffer, const Timing &timing,
                                                              FormatDescriptionPtr formatDescription = nullptr,
                                                              ErrorPtr *error = nullptr);
    // An audio sample of sampleCount frames; the data must hold exactly
    // sampleCount x bytesPerFrame bytes (for every channel when planar).
    static std::shared_ptr<SampleBuffer> createForAudio(const QByteArray &data, std::int64_t sampleCount,
                                                        FormatDescriptionPtr formatDescription, const Timing &timing,
                                                        ErrorPtr *error = nullptr);

    // For an allocator that places buffers itself: checks the contents as the
    // factories do and throws plat::Exception kInvalidSampleBufferException
    // (with validateContents()'s message) when they are refused.
    explicit SampleBuffer(Contents contents);
    // Made by the factories from contents they checked.
    SampleBuffer(Checked, Contents contents);
    ~SampleBuffer();
    SampleBuffer(const SampleBuffer &) = delete;
    SampleBuffer &operator=(const SampleBuffer &) = delete;

    // Checks contents as the factories do: a video format with its image
    // buffer (one sample, no audio), or an audio format with exactly
    // sampleCount x bytesPerFrame bytes per plane (sizes that overflow are refused).
    static bool validateContents(const Contents &contents, ErrorPtr *error = nullptr);

    // The same samples and format with other timing; attachments are copied.
    std::shared_ptr<SampleBuffer> copyWithNewTiming(const Timing &timing) const;

    const FormatDescriptionPtr &formatDescription() const { return m_contents.formatDescription; }
    const Timing &timing() const { return m_contents.timing; }
    const MediaTime &presentationTimeStamp() const { return m_contents.timing.presentationTimeStamp; }
    // The decode time, or the presentation time when none was given.
    MediaTime decodeTimeStamp() const;
    const MediaTime &duration() const { return m_contents.timing.duration; }
    // Null for audio.
    const PixelBufferPtr &imageBuffer() const { return m_contents.imageBuffer; }
    // Empty for video.
    const QByteArray &audioData() const { return m_contents.audioData; }
    // Audio frames (1 for a video sample).
    std::int64_t numSamples() const;

    void setAttachment(const QString &key, const QVariant &value);
    QVariant attachment(const QString &key) const;
    void removeAttachment(const QString &key);
    QVariantMap attachments() const;

    QString description() const;

private:
    static Contents checkedContents(Contents contents);

    Contents m_contents; // everything but the attachments is constant

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QVariantMap m_attachments;
};

using SampleBufferPtr = std::shared_ptr<SampleBuffer>;

} // namespace plat
