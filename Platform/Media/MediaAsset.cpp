#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMimeType>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <limits>
#include <utility>

namespace plat {

namespace {

struct FormatContextCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

ErrorPtr cannotOpen(const QString &path, int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, plat::format("Cannot open the movie \"%@\": %s", path, text));
    userInfo.insert(kFilePathErrorKey, path);
    return Error::make(kPlatformErrorDomain, MediaAsset::kCannotOpenAsset, userInfo);
}

bool isPdfDocument(const QString &path)
{
    static const QMimeDatabase database;
    return QFile::exists(path)
           && database.mimeTypeForFile(path, QMimeDatabase::MatchContent).inherits(QStringLiteral("application/pdf"));
}

MediaAssetTrack::MediaType mediaTypeOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO: return MediaAssetTrack::MediaType::Video;
    case AVMEDIA_TYPE_AUDIO: return MediaAssetTrack::MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE: return MediaAssetTrack::MediaType::Subtitle;
    case AVMEDIA_TYPE_DATA: return MediaAssetTrack::MediaType::Data;
    default: return MediaAssetTrack::MediaType::Other;
    }
}

double rateOf(AVRational rate) { return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0; }

std::int32_t timeScaleOf(AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return 0;
    return timeBase.num == 1 ? timeBase.den : std::int32_t(std::max<std::int64_t>(1, timeBase.den / timeBase.num));
}

QList<QPair<QString, QString>> metadataOf(const AVDictionary *dictionary)
{
    QList<QPair<QString, QString>> items;
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        items.append({QString::fromUtf8(entry->key), QString::fromUtf8(entry->value)});
    return items;
}

MediaTimeRange timeRangeOf(const AVStream *stream, std::int32_t timeScale)
{
    if (timeScale <= 0 || stream->duration == AV_NOPTS_VALUE)
        return MediaTimeRange::invalid();
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational scale {1, timeScale};
    return MediaTimeRange(MediaTime::make(av_rescale_q(start, stream->time_base, scale), timeScale),
                          MediaTime::make(av_rescale_q(stream->duration, stream->time_base, scale), timeScale));
}

MediaAssetTrackPtr trackOf(const AVStream *stream)
{
    MediaAssetTrack::Properties properties;
    const AVCodecParameters *codec = stream->codecpar;
    properties.trackID = stream->index;
    properties.mediaType = mediaTypeOf(codec->codec_type);
    properties.metadata = metadataOf(stream->metadata);
    properties.naturalTimeScale = timeScaleOf(stream->time_base);
    properties.timeRange = timeRangeOf(stream, properties.naturalTimeScale);
    if (properties.mediaType == MediaAssetTrack::MediaType::Video) {
        const double average = rateOf(stream->avg_frame_rate);
        properties.nominalFrameRate = average > 0 ? average : rateOf(stream->r_frame_rate);
        properties.naturalSize = QSizeF(codec->width, codec->height);
    } else if (properties.mediaType == MediaAssetTrack::MediaType::Audio) {
        properties.sampleRate = codec->sample_rate;
        properties.channelCount = codec->ch_layout.nb_channels;
    }
    return std::make_shared<const MediaAssetTrack>(std::move(properties));
}

} // namespace

MediaAsset::MediaAsset(QString path, MediaTime duration, std::vector<MediaAssetTrackPtr> tracks)
    : m_path(std::move(path))
    , m_duration(duration)
    , m_tracks(std::move(tracks))
{}

std::shared_ptr<const MediaAsset> MediaAsset::assetWithPath(const QString &path, ErrorPtr *error)
{
    AVFormatContext *raw = nullptr;
    int status = media_file::openLocalFile(&raw, path);
    if (status < 0) {
        // FFmpeg reads no PDF; a document is a picture asset of its own.
        if (isPdfDocument(path))
            return std::make_shared<const MediaAsset>(path, MediaTime::zero(), std::vector<MediaAssetTrackPtr> {});
        fail(error, cannotOpen(path, status));
        return nullptr;
    }
    FormatContextPtr context(raw);
    status = avformat_find_stream_info(context.get(), nullptr);
    if (status < 0) {
        fail(error, cannotOpen(path, status));
        return nullptr;
    }
    std::vector<MediaAssetTrackPtr> tracks;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        tracks.push_back(trackOf(context->streams[i]));
    const MediaTime duration = context->duration == AV_NOPTS_VALUE ? MediaTime::invalid()
                                                                   : MediaTime::make(context->duration, AV_TIME_BASE);
    return std::make_shared<const MediaAsset>(path, duration, std::move(tracks));
}

std::vector<MediaAssetTrackPtr> MediaAsset::tracksWithMediaType(MediaAssetTrack::MediaType type) const
{
    std::vector<MediaAssetTrackPtr> matching;
    std::copy_if(m_tracks.begin(), m_tracks.end(), std::back_inserter(matching),
                 [type](const MediaAssetTrackPtr &track) { return track->mediaType() == type; });
    return matching;
}

} // namespace plat
