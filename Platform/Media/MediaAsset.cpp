#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMimeType>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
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

// The colour tags of a video stream in the values movies carry elsewhere
// (kVideoColor...); FFmpeg's own name for kinds without one, empty for an
// untagged stream.
QString primariesOf(AVColorPrimaries primaries)
{
    switch (primaries) {
    case AVCOL_PRI_BT709: return kVideoColor_ITU_R_709_2;
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_SMPTE240M: return kVideoColorPrimaries_SMPTE_C;
    case AVCOL_PRI_BT470BG: return kVideoColorPrimaries_EBU_3213;
    case AVCOL_PRI_BT2020: return kVideoColorPrimaries_ITU_R_2020;
    case AVCOL_PRI_SMPTE431: return kVideoColorPrimaries_DCI_P3;
    case AVCOL_PRI_SMPTE432: return kVideoColorPrimaries_P3_D65;
    case AVCOL_PRI_UNSPECIFIED:
    case AVCOL_PRI_RESERVED:
    case AVCOL_PRI_RESERVED0: return QString();
    default: {
        const char *name = av_color_primaries_name(primaries);
        return name ? QString::fromLatin1(name) : QString();
    }
    }
}

QString transferOf(AVColorTransferCharacteristic transfer)
{
    switch (transfer) {
    case AVCOL_TRC_BT709:
    case AVCOL_TRC_SMPTE170M: return kVideoColor_ITU_R_709_2;
    case AVCOL_TRC_SMPTE240M: return kVideoTransferFunction_SMPTE_240M_1995;
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12: return kVideoTransferFunction_ITU_R_2020;
    case AVCOL_TRC_SMPTE2084: return kVideoTransferFunction_SMPTE_ST_2084_PQ;
    case AVCOL_TRC_ARIB_STD_B67: return kVideoTransferFunction_ITU_R_2100_HLG;
    case AVCOL_TRC_LINEAR: return kVideoTransferFunction_Linear;
    case AVCOL_TRC_IEC61966_2_1: return kVideoTransferFunction_sRGB;
    case AVCOL_TRC_UNSPECIFIED:
    case AVCOL_TRC_RESERVED:
    case AVCOL_TRC_RESERVED0: return QString();
    default: {
        const char *name = av_color_transfer_name(transfer);
        return name ? QString::fromLatin1(name) : QString();
    }
    }
}

QString matrixOf(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709: return kVideoColor_ITU_R_709_2;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return kVideoYCbCrMatrix_ITU_R_601_4;
    case AVCOL_SPC_SMPTE240M: return kVideoYCbCrMatrix_SMPTE_240M_1995;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return kVideoYCbCrMatrix_ITU_R_2020;
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
    case AVCOL_SPC_RGB: return QString();
    default: {
        const char *name = av_color_space_name(space);
        return name ? QString::fromLatin1(name) : QString();
    }
    }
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
        properties.colorPrimaries = primariesOf(codec->color_primaries);
        properties.transferFunction = transferOf(codec->color_trc);
        properties.yCbCrMatrix = matrixOf(codec->color_space);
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

bool MediaAsset::hasTrackWithMediaType(MediaAssetTrack::MediaType type) const
{
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [type](const MediaAssetTrackPtr &track) { return track->mediaType() == type; });
}

} // namespace plat
