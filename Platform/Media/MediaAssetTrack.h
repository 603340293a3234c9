#pragma once
// One track (stream) of a movie file as FFmpeg's demuxer reads it: media
// type, metadata, nominal frame rate, time scale, natural size, sample rate,
// time range and, for video, the colour tags of the stream (primaries,
// transfer function and YCbCr matrix, as the values of kVideoColor... in
// AssetWriterSettings.h; empty when the stream is untagged).
//
// Track names: the movie writer stores each track's name as the stream's
// handler name (metadata key "handler_name", which the mov and mp4 muxers
// keep); containers with track titles (Matroska) give them under "title".
// Muxers that are given no handler name write a placeholder of their own
// ("VideoHandler", "SoundHandler", ...); isDefaultHandlerName() tells those
// apart from names.
//
// Immutable once read; safe to share between threads.
#include "PlatformMediaExport.h"

#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace plat {

class PLAT_MEDIA_EXPORT MediaAssetTrack
{
public:
    enum class MediaType { Video, Audio, Subtitle, Data, Other };

    // Metadata keys of the track name.
    static const QString kHandlerNameKey; // "handler_name"
    static const QString kTitleKey; // "title"

    struct Properties
    {
        int trackID = 0; // the stream index
        MediaType mediaType = MediaType::Other;
        QList<QPair<QString, QString>> metadata; // in the order the file lists it
        double nominalFrameRate = 0; // video only
        std::int32_t naturalTimeScale = 0;
        QSizeF naturalSize {0, 0}; // video only
        double sampleRate = 0; // audio only
        int channelCount = 0; // audio only
        MediaTimeRange timeRange;
        QString colorPrimaries; // video only; empty when untagged
        QString transferFunction; // video only; empty when untagged
        QString yCbCrMatrix; // video only; empty when untagged
    };

    explicit MediaAssetTrack(Properties properties);

    int trackID() const { return m_properties.trackID; }
    MediaType mediaType() const { return m_properties.mediaType; }
    bool isVideo() const { return m_properties.mediaType == MediaType::Video; }
    bool isAudio() const { return m_properties.mediaType == MediaType::Audio; }
    // Every metadata item, in the file's order.
    const QList<QPair<QString, QString>> &metadataItems() const { return m_properties.metadata; }
    // The value of the first item with this key (null text when none).
    QString metadataValue(const QString &key) const;
    // Frames per second from the stream's average rate (its base rate when the
    // average is unknown); 0 for tracks that are not video.
    double nominalFrameRate() const { return m_properties.nominalFrameRate; }
    // Units per second of the track's time stamps.
    std::int32_t naturalTimeScale() const { return m_properties.naturalTimeScale; }
    // The coded picture size; empty for tracks that are not video.
    QSizeF naturalSize() const { return m_properties.naturalSize; }
    double sampleRate() const { return m_properties.sampleRate; }
    int channelCount() const { return m_properties.channelCount; }
    const MediaTimeRange &timeRange() const { return m_properties.timeRange; }
    // The stream's colour tags (video only; empty when untagged).
    const QString &colorPrimaries() const { return m_properties.colorPrimaries; }
    const QString &transferFunction() const { return m_properties.transferFunction; }
    const QString &yCbCrMatrix() const { return m_properties.yCbCrMatrix; }
    // The track's format descriptions: one for audio (its sample rate and
    // channels) and video (its size, and its colour tags as the extensions
    // kVideoColorPrimariesKey, kVideoTransferFunctionKey and
    // kVideoYCbCrMatrixKey), none for other tracks.
    QList<FormatDescriptionPtr> formatDescriptions() const;

    // Whether the text is one of the placeholder handler names muxers write.
    static bool isDefaultHandlerName(const QString &name);

private:
    Properties m_properties;
};

using MediaAssetTrackPtr = std::shared_ptr<const MediaAssetTrack>;

} // namespace plat
