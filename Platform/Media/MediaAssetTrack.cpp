#include "Platform/Media/MediaAssetTrack.h"

#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSet>

#include <utility>

namespace plat {

const QString MediaAssetTrack::kHandlerNameKey = QStringLiteral("handler_name");
const QString MediaAssetTrack::kTitleKey = QStringLiteral("title");

MediaAssetTrack::MediaAssetTrack(Properties properties)
    : m_properties(std::move(properties))
{}

QString MediaAssetTrack::metadataValue(const QString &key) const
{
    for (const auto &item : m_properties.metadata) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

QList<FormatDescriptionPtr> MediaAssetTrack::formatDescriptions() const
{
    FormatDescriptionPtr description;
    if (isAudio())
        description = FormatDescription::audioDescription(m_properties.sampleRate, m_properties.channelCount,
                                                          FormatDescription::AudioSampleFormat::Float32);
    else if (isVideo()) {
        QVariantMap colourTags;
        if (!m_properties.colorPrimaries.isEmpty())
            colourTags.insert(kVideoColorPrimariesKey, m_properties.colorPrimaries);
        if (!m_properties.transferFunction.isEmpty())
            colourTags.insert(kVideoTransferFunctionKey, m_properties.transferFunction);
        if (!m_properties.yCbCrMatrix.isEmpty())
            colourTags.insert(kVideoYCbCrMatrixKey, m_properties.yCbCrMatrix);
        description = FormatDescription::videoDescription(fourCharCode("avc1"), int(m_properties.naturalSize.width()),
                                                          int(m_properties.naturalSize.height()), colourTags);
    }
    return description ? QList<FormatDescriptionPtr> {description} : QList<FormatDescriptionPtr> {};
}

bool MediaAssetTrack::isDefaultHandlerName(const QString &name)
{
    static const QSet<QString> placeholders = {
        QStringLiteral("VideoHandler"),
        QStringLiteral("SoundHandler"),
        QStringLiteral("DataHandler"),
        QStringLiteral("SubtitleHandler"),
        QStringLiteral("TextHandler"),
        QStringLiteral("HintHandler"),
        QStringLiteral("Core Media Video"),
        QStringLiteral("Core Media Audio"),
        QStringLiteral("Core Media Data"),
        QStringLiteral("Core Media Metadata"),
        QStringLiteral("GPAC ISO Video Handler"),
        QStringLiteral("GPAC ISO Audio Handler"),
        QStringLiteral("L-SMASH Video Handler"),
        QStringLiteral("L-SMASH Audio Handler"),
    };
    return placeholders.contains(name.trimmed());
}

} // namespace plat
