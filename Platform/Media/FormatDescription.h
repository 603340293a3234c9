#pragma once
// What the samples of a sample buffer are: video of a pixel format and size,
// or audio of a sample rate, channel count and sample format; plus free
// extensions (colour tags, codec details).
//
// Immutable once made; shared between threads as FormatDescriptionPtr.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>

namespace plat {

class PixelBuffer;
class FormatDescription;
using FormatDescriptionPtr = std::shared_ptr<const FormatDescription>;

class PLAT_MEDIA_EXPORT FormatDescription
{
public:
    enum class MediaType : std::uint32_t {
        Video = 0x76696465, // 'vide'
        Audio = 0x736f756e, // 'soun'
    };
    enum class AudioSampleFormat { SignedInt16, Float32 };

    static constexpr qint64 kInvalidFormatDescription = 4311;

    // Video of the given pixel format (or codec four-character code) and size;
    // null and *error for a size that is not positive.
    static FormatDescriptionPtr videoDescription(std::uint32_t subType, int width, int height,
                                                 const QVariantMap &extensions = {}, ErrorPtr *error = nullptr);
    // The description of an image buffer: its format, size and propagated
    // attachments as extensions.
    static FormatDescriptionPtr videoDescriptionForImageBuffer(const PixelBuffer &buffer);
    // Audio; null and *error for a rate that is not positive or a channel
    // count outside 1 ... 64.
    static FormatDescriptionPtr audioDescription(double sampleRate, int channelCount, AudioSampleFormat format,
                                                 bool interleaved = true, ErrorPtr *error = nullptr);

    MediaType mediaType() const { return m_mediaType; }
    bool isVideo() const { return m_mediaType == MediaType::Video; }
    bool isAudio() const { return m_mediaType == MediaType::Audio; }
    // Video: the pixel format or codec code; audio: 'lpcm'.
    std::uint32_t mediaSubType() const { return m_subType; }
    // Video only (empty for audio).
    QSize dimensions() const { return m_dimensions; }
    // Audio only (0 for video).
    double sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }
    AudioSampleFormat sampleFormat() const { return m_sampleFormat; }
    bool isInterleaved() const { return m_interleaved; }
    // Bytes of one sample of all channels (interleaved) or of one channel.
    int bytesPerFrame() const;
    const QVariantMap &extensions() const { return m_extensions; }

    // Whether an image buffer has this description's format and size.
    bool matchesImageBuffer(const PixelBuffer &buffer) const;

    QString description() const;

    FormatDescription(MediaType type, std::uint32_t subType);

private:
    MediaType m_mediaType;
    std::uint32_t m_subType;
    QSize m_dimensions;
    double m_sampleRate = 0;
    int m_channelCount = 0;
    AudioSampleFormat m_sampleFormat = AudioSampleFormat::Float32;
    bool m_interleaved = true;
    QVariantMap m_extensions;
};

} // namespace plat
