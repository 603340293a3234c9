#include "Platform/Media/FormatDescription.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/PixelBuffer.h"

namespace plat {

namespace {

constexpr std::uint32_t kLinearPCM = fourCharCode("lpcm");
constexpr int kMaxChannels = 64;

ErrorPtr invalidDescription(const QString &message)
{
    return Error::make(kPlatformErrorDomain, FormatDescription::kInvalidFormatDescription, message);
}

} // namespace

FormatDescription::FormatDescription(MediaType type, std::uint32_t subType)
    : m_mediaType(type)
    , m_subType(subType)
{}

FormatDescriptionPtr FormatDescription::videoDescription(std::uint32_t subType, int width, int height,
                                                         const QVariantMap &extensions, ErrorPtr *error)
{
    if (width < 1 || height < 1) {
        fail(error, invalidDescription(plat::format("Invalid video dimensions %dx%d", width, height)));
        return nullptr;
    }
    auto description = std::make_shared<FormatDescription>(MediaType::Video, subType);
    description->m_dimensions = QSize(width, height);
    description->m_extensions = extensions;
    return description;
}

FormatDescriptionPtr FormatDescription::videoDescriptionForImageBuffer(const PixelBuffer &buffer)
{
    return videoDescription(buffer.pixelFormatType(), buffer.width(), buffer.height(),
                            buffer.attachments(PixelBuffer::AttachmentMode::ShouldPropagate));
}

FormatDescriptionPtr FormatDescription::audioDescription(double sampleRate, int channelCount, AudioSampleFormat format,
                                                         bool interleaved, ErrorPtr *error)
{
    if (!(sampleRate > 0) || channelCount < 1 || channelCount > kMaxChannels) {
        fail(error,
             invalidDescription(plat::format("Invalid audio format: %f Hz, %d channels", sampleRate, channelCount)));
        return nullptr;
    }
    auto description = std::make_shared<FormatDescription>(MediaType::Audio, kLinearPCM);
    description->m_sampleRate = sampleRate;
    description->m_channelCount = channelCount;
    description->m_sampleFormat = format;
    description->m_interleaved = interleaved;
    return description;
}

int FormatDescription::bytesPerFrame() const
{
    if (!isAudio())
        return 0;
    const int bytesPerSample = m_sampleFormat == AudioSampleFormat::SignedInt16 ? 2 : 4;
    return m_interleaved ? bytesPerSample * m_channelCount : bytesPerSample;
}

bool FormatDescription::matchesImageBuffer(const PixelBuffer &buffer) const
{
    return isVideo() && m_subType == buffer.pixelFormatType() && m_dimensions == QSize(buffer.width(), buffer.height());
}

QString FormatDescription::description() const
{
    if (isVideo())
        return plat::format("<FormatDescription video %@ %dx%d>", PixelBuffer::pixelFormatName(m_subType),
                            m_dimensions.width(), m_dimensions.height());
    return plat::format("<FormatDescription audio %g Hz, %d ch, %@%@>", m_sampleRate, m_channelCount,
                        m_sampleFormat == AudioSampleFormat::SignedInt16 ? "s16" : "f32",
                        m_interleaved ? "" : " planar");
}

} // namespace plat
