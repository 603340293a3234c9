#include "Platform/Media/AssetWriterEncoder.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/WriterPictureConverterPrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include <sched.h>

namespace plat {

namespace assetwriter_encoding {

constexpr AVRational kVideoTimeBase {1, 90000};
constexpr int kAudioChunkFrames = 1024;
// Following drift: the offset of each buffer from where the sound before it
// ends is averaged over kDriftAveragingSeconds (the sources' jitter cancels
// out); once the average leaves kDriftDeadBandSeconds the sound is
// stretched or squeezed at the rate that would make it up in
// kDriftCatchUpSeconds, at most AssetWriterEncoder::kMaxDriftCorrection.
constexpr double kDriftAveragingSeconds = 1.0;
constexpr double kDriftDeadBandSeconds = 0.0005;
constexpr double kDriftCatchUpSeconds = 2.0;
// A buffer that is off by more than AssetWriterEncoder::kGapSeconds is a gap
// or an overlap only when the sound after it keeps that offset; a buffer
// whose time alone jumps (stamps of arrival rather than of capture) is
// jitter. The sound after it is looked at over this span, held back so long.
constexpr double kLookAheadSeconds = 0.15;
// The span (in output frames) a correction rate is handed to the converter
// over; it is renewed with every buffer, long before the span runs out.
constexpr int kDriftCompensationSpan = 1 << 22;
// Tags of a stored channel layout record (tag, bitmap, count, descriptions).
constexpr quint32 kLayoutTagUseChannelDescriptions = 0;
constexpr quint32 kLayoutTagUseChannelBitmap = 1u << 16;

// The processors this thread may run on, as x264 counts them for its
// automatic thread count.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// x264's frame threads for a picture track fed in real time: enough to keep
// up with the pictures' rate with room to spare, and no more. x264 on its
// own starts one and a half a processor; each frame thread holds pictures
// back, adds its own set of picture buffers (which the kernel zeroes on
// first touch, in the recording's first second) and competes with the
// screen grab for the recording's share of a busy machine. Four threads up
// to 1920 x 1080 at 60 a second, four more for each further such amount of
// pixels a second; never more than x264's own count.
int realTimeEncoderThreads(int width, int height, AVRational frameRate)
{
    constexpr double kPixelsASecondPerFour = 1920.0 * 1080.0 * 60.0;
    const double pixelsASecond = double(width) * double(height) * std::max(1.0, av_q2d(frameRate));
    const int wanted = 4 * std::max(1, int(std::ceil(pixelsASecond / kPixelsASecondPerFour - 1e-9)));
    return std::min(wanted, std::max(1, usableProcessors() * 3 / 2));
}

ErrorPtr ffmpegError(const QString &what, int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return Error::make(kPlatformErrorDomain, AssetWriter::kAssetWriterError,
                       plat::format("%@: %@", what, QString::fromUtf8(text)));
}

ErrorPtr settingsError(const QString &message)
{
    return Error::make(kPlatformErrorDomain, AssetWriter::kUnsupportedOutputSettings, message);
}

struct VideoCodecChoice
{
    const char *encoderName = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    bool fourTwoZero = false;
    int proresProfile = -1;
    unsigned codecTag = 0;
};

bool chooseVideoCodec(const QVariantMap &settings, VideoCodecChoice *choice, ErrorPtr *why)
{
    const QString codec = settings.value(kVideoCodecKey).toString();
    const QString profile =
        settings.value(kVideoCompressionPropertiesKey).toMap().value(kVideoProfileLevelKey).toString();
    if (codec == kVideoCodecH264) {
        *choice = {"libx264", AV_PIX_FMT_YUV420P, true, -1, MKTAG('a', 'v', 'c', '1')};
    } else if (codec == kVideoCodecHEVC) {
        const bool tenBit = profile == kVideoProfileLevelHEVCMain10AutoLevel;
        *choice = {"libx265", tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P, true, -1,
                   MKTAG('h', 'v', 'c', '1')};
    } else if (codec == kVideoCodecJPEG) {
        *choice = {"mjpeg", AV_PIX_FMT_YUVJ420P, false, -1, 0};
    } else if (codec == kVideoCodecProRes422) {
        *choice = {"prores_ks", AV_PIX_FMT_YUV422P10LE, false, 2, MKTAG('a', 'p', 'c', 'n')};
    } else if (codec == kVideoCodecProRes4444) {
        *choice = {"prores_ks", AV_PIX_FMT_YUV444P10LE, false, 4, MKTAG('a', 'p', '4', 'h')};
    } else {
        if (why)
            *why = settingsError(plat::format("Unknown video codec \"%@\"", codec));
        return false;
    }
    if (!avcodec_find_encoder_by_name(choice->encoderName)) {
        if (why)
            *why = settingsError(plat::format("No encoder %s for video codec \"%@\"", choice->encoderName, codec));
        return false;
    }
    return true;
}

struct AudioCodecChoice
{
    const char *encoderName = nullptr;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    bool pcm = false;
};

bool chooseAudioCodec(const QVariantMap &settings, const FormatDescriptionPtr &hint, AudioCodecChoice *choice,
                      ErrorPtr *why)
{
    if (settings.isEmpty()) {
        // Pass-through: stored as PCM in the samples' own format.
        const bool isInt16 = hint && hint->sampleFormat() == FormatDescription::AudioSampleFormat::SignedInt16;
        *choice = isInt16 ? AudioCodecChoice {"pcm_s16le", AV_CODEC_ID_PCM_S16LE, true}
                          : AudioCodecChoice {"pcm_f32le", AV_CODEC_ID_PCM_F32LE, true};
        return true;
    }
    const quint32 formatId = settings.value(kAudioFormatIDKey).toUInt();
    if (formatId == kAudioFormatIDMPEG4AAC) {
        *choice = {"aac", AV_CODEC_ID_AAC, false};
    } else if (formatId == kAudioFormatIDAppleLossless) {
        *choice = {"alac", AV_CODEC_ID_ALAC, false};
    } else if (formatId == kAudioFormatIDLinearPCM) {
        const int depth = settings.value(kAudioLinearPCMBitDepthKey, 16).toInt();
        const bool isFloat = settings.value(kAudioLinearPCMIsFloatKey).toBool();
        const bool bigEndian = settings.value(kAudioLinearPCMIsBigEndianKey).toBool();
        struct PcmRow
        {
            int depth;
            bool isFloat;
            bool bigEndian;
            AudioCodecChoice choice;
        };
        static const PcmRow rows[] = {
            {16, false, false, {"pcm_s16le", AV_CODEC_ID_PCM_S16LE, true}},
            {16, false, true, {"pcm_s16be", AV_CODEC_ID_PCM_S16BE, true}},
            {24, false, false, {"pcm_s24le", AV_CODEC_ID_PCM_S24LE, true}},
            {24, false, true, {"pcm_s24be", AV_CODEC_ID_PCM_S24BE, true}},
            {32, false, false, {"pcm_s32le", AV_CODEC_ID_PCM_S32LE, true}},
            {32, false, true, {"pcm_s32be", AV_CODEC_ID_PCM_S32BE, true}},
            {32, true, false, {"pcm_f32le", AV_CODEC_ID_PCM_F32LE, true}},
            {32, true, true, {"pcm_f32be", AV_CODEC_ID_PCM_F32BE, true}},
        };
        const auto row = std::find_if(std::begin(rows), std::end(rows), [&](const PcmRow &r) {
            return r.depth == depth && r.isFloat == isFloat && r.bigEndian == bigEndian;
        });
        if (row == std::end(rows)) {
            if (why)
                *why = settingsError(
                    plat::format("Linear PCM of %d bits (float %d) is not supported", depth, int(isFloat)));
            return false;
        }
        *choice = row->choice;
    } else {
        if (why)
            *why = settingsError(plat::format("Unknown audio format %u", formatId));
        return false;
    }
    return true;
}

int channelCountOfSettings(const QVariantMap &settings, const FormatDescriptionPtr &hint)
{
    if (settings.contains(kAudioNumberOfChannelsKey))
        return settings.value(kAudioNumberOfChannelsKey).toInt();
    const QByteArray layoutBytes = settings.value(kAudioChannelLayoutKey).toByteArray();
    if (layoutBytes.size() >= 12) {
        quint32 tag = 0, bitmap = 0, count = 0;
        std::memcpy(&tag, layoutBytes.constData(), 4);
        std::memcpy(&bitmap, layoutBytes.constData() + 4, 4);
        std::memcpy(&count, layoutBytes.constData() + 8, 4);
        if (tag == kLayoutTagUseChannelDescriptions)
            return int(count);
        if (tag == kLayoutTagUseChannelBitmap)
            return std::popcount(bitmap);
        return int(tag & 0xFFFF);
    }
    return hint && hint->isAudio() ? hint->channelCount() : 2;
}

double sampleRateOfSettings(const QVariantMap &settings, const FormatDescriptionPtr &hint)
{
    if (settings.contains(kAudioSampleRateKey))
        return settings.value(kAudioSampleRateKey).toDouble();
    return hint && hint->isAudio() ? hint->sampleRate() : 48000.0;
}

AVSampleFormat sampleFormatOf(const FormatDescription &format)
{
    const bool isInt16 = format.sampleFormat() == FormatDescription::AudioSampleFormat::SignedInt16;
    if (format.isInterleaved())
        return isInt16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    return isInt16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_FLTP;
}

} // namespace assetwriter_encoding

using namespace assetwriter_encoding;

struct AssetWriterEncoder::State
{
    FormatDescription::MediaType mediaType = FormatDescription::MediaType::Video;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;

    // Video.
    std::unique_ptr<WriterPictureConverterPrivate> converter;
    bool bt709 = false;
    std::deque<std::int64_t> durations; // of frames sent, in codec time base (0 = unknown)
    AVPacket *heldPacket = nullptr; // waits for the next one to learn its duration
    bool haveHeldPacket = false;
    std::int64_t lastKnownDuration = 0;

    // Audio.
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    int resamplerRate = 0;
    int resamplerChannels = 0;
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;
    std::int64_t nextAudioPts = AV_NOPTS_VALUE;
    std::int64_t framesToSkip = 0;
    int chunkFrames = kAudioChunkFrames;
    SoundPlacement placement;
    struct HeldSound
    {
        SampleBufferPtr sample;
        std::int64_t placeAt = 0; // on the track, in output frames
        std::int64_t frames = 0; // in output frames
    };
    std::deque<HeldSound> heldSound; // waits for the look-ahead
    std::int64_t heldFrames = 0;
    double averageOffset = 0; // output frames
    double correction = 0; // the converter's stretch rate now

    ~State()
    {
        av_packet_free(&heldPacket);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
    }

    bool sendPacketOn(AssetWriter &writer, AVPacket *pkt, ErrorPtr *error)
    {
        pkt->stream_index = stream->index;
        av_packet_rescale_ts(pkt, codec->time_base, stream->time_base);
        if (!writer.writePacket(stream, pkt)) {
            if (error)
                *error = writer.error();
            return false;
        }
        return true;
    }

    // Video packets leave one behind so that each gets the distance to the
    // next as its duration when the sample did not carry one.
    bool emitVideoPacket(AssetWriter &writer, AVPacket *pkt, ErrorPtr *error)
    {
        std::int64_t duration = 0;
        if (!durations.empty()) {
            duration = durations.front();
            durations.pop_front();
        }
        if (haveHeldPacket) {
            if (heldPacket->duration <= 0)
                heldPacket->duration = std::max<std::int64_t>(1, pkt->pts - heldPacket->pts);
            lastKnownDuration = heldPacket->duration;
            if (!sendPacketOn(writer, heldPacket, error))
                return false;
            haveHeldPacket = false;
        }
        av_packet_move_ref(heldPacket, pkt);
        heldPacket->duration = duration;
        haveHeldPacket = true;
        return true;
    }

    bool drainEncoder(AssetWriter &writer, ErrorPtr *error)
    {
        for (;;) {
            const int status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0) {
                if (error)
                    *error = ffmpegError("Encoding failed", status);
                return false;
            }
            const bool ok = mediaType == FormatDescription::MediaType::Video ? emitVideoPacket(writer, packet, error)
                                                                             : sendPacketOn(writer, packet, error);
            av_packet_unref(packet);
            if (!ok)
                return false;
        }
    }

    bool sendFrame(AVFrame *toEncode, AssetWriter &writer, ErrorPtr *error)
    {
        const int status = avcodec_send_frame(codec, toEncode);
        if (status < 0 && status != AVERROR_EOF) {
            if (error)
                *error = ffmpegError("Encoder refused a frame", status);
            return false;
        }
        return drainEncoder(writer, error);
    }

    bool encodeVideo(const SampleBuffer &sample, const MediaTime &sessionStart, AssetWriter &writer, ErrorPtr *error);
    bool encodeAudio(const SampleBufferPtr &sample, const MediaTime &sessionStart, AssetWriter &writer,
                     ErrorPtr *error);
    bool placeHeldSound(AssetWriter &writer, ErrorPtr *error);
    bool useConverterFor(const FormatDescription &format, ErrorPtr *error);
    bool keepsOffset(std::int64_t offset) const;
    bool encodeAudioChunks(bool final, AssetWriter &writer, ErrorPtr *error);
    std::int64_t soundEnd() const;
    bool fillGap(std::int64_t frames, int inRate, AssetWriter &writer, ErrorPtr *error);
    bool convertIntoFifo(const std::uint8_t *const *planes, int frames, ErrorPtr *error);
    void followDrift(std::int64_t offset, int outFrames);
};

AssetWriterEncoder::AssetWriterEncoder()
    : d(std::make_unique<State>())
{}
AssetWriterEncoder::~AssetWriterEncoder() = default;

bool AssetWriterEncoder::checkSettings(const QVariantMap &settings, FormatDescription::MediaType mediaType,
                                       const AVOutputFormat *container, ErrorPtr *why)
{
    if (mediaType == FormatDescription::MediaType::Video) {
        VideoCodecChoice choice;
        if (settings.isEmpty()) {
            if (why)
                *why = settingsError("Video pass-through is not supported: give output settings");
            return false;
        }
        if (!chooseVideoCodec(settings, &choice, why))
            return false;
        const int width = settings.value(kVideoWidthKey).toInt();
        const int height = settings.value(kVideoHeightKey).toInt();
        if (width <= 0 || height <= 0 || width > PixelBuffer::kMaxDimension || height > PixelBuffer::kMaxDimension) {
            if (why)
                *why = settingsError(plat::format("Video size %d x %d is not allowed", width, height));
            return false;
        }
        if (choice.fourTwoZero && ((width & 1) || (height & 1))) {
            if (why)
                *why = settingsError(plat::format("%@ needs an even width and height, not %d x %d",
                                                  settings.value(kVideoCodecKey).toString(), width, height));
            return false;
        }
        const AVCodec *encoder = avcodec_find_encoder_by_name(choice.encoderName);
        if (container && avformat_query_codec(container, encoder->id, FF_COMPLIANCE_NORMAL) != 1) {
            if (why)
                *why = settingsError(plat::format("The %s container cannot hold %@ video", container->name,
                                                  settings.value(kVideoCodecKey).toString()));
            return false;
        }
        return true;
    }
    AudioCodecChoice choice;
    if (!chooseAudioCodec(settings, nullptr, &choice, why))
        return false;
    const double rate = sampleRateOfSettings(settings, nullptr);
    const int channels = channelCountOfSettings(settings, nullptr);
    if (!(rate >= 8000 && rate <= 384000) || channels < 1 || channels > 64
        || (choice.codecId == AV_CODEC_ID_AAC && channels > 8)) {
        if (why)
            *why = settingsError(plat::format("Audio of %d channels at %f Hz is not allowed here", channels, rate));
        return false;
    }
    if (container && avformat_query_codec(container, choice.codecId, FF_COMPLIANCE_NORMAL) != 1) {
        if (why)
            *why = settingsError(
                plat::format("The %s container cannot hold %s audio", container->name, choice.encoderName));
        return false;
    }
    return true;
}

std::unique_ptr<AssetWriterEncoder> AssetWriterEncoder::open(const Setup &setup, AVFormatContext *format,
                                                             ErrorPtr *error)
{
    std::unique_ptr<AssetWriterEncoder> encoder(new AssetWriterEncoder());
    State &s = *encoder->d;
    s.mediaType = setup.mediaType;
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    s.heldPacket = av_packet_alloc();
    AVDictionary *options = nullptr;
    const AVCodec *codec = nullptr;

    if (setup.mediaType == FormatDescription::MediaType::Video) {
        VideoCodecChoice choice;
        if (!chooseVideoCodec(setup.settings, &choice, error))
            return nullptr;
        codec = avcodec_find_encoder_by_name(choice.encoderName);
        s.codec = avcodec_alloc_context3(codec);
        AVCodecContext *c = s.codec;
        c->width = setup.settings.value(kVideoWidthKey).toInt();
        c->height = setup.settings.value(kVideoHeightKey).toInt();
        c->pix_fmt = choice.pixelFormat;
        c->time_base = kVideoTimeBase;
        const QVariantMap compression = setup.settings.value(kVideoCompressionPropertiesKey).toMap();
        const double fps = compression.value(kVideoExpectedSourceFrameRateKey, 30.0).toDouble();
        c->framerate = av_d2q(fps > 0 ? fps : 30.0, 1000);
        c->gop_size = std::max(1, int(std::lround(2 * av_q2d(c->framerate))));
        c->max_b_frames = 0;
        c->thread_count = 0;
        const QVariantMap colour = setup.settings.value(kVideoColorPropertiesKey).toMap();
        s.bt709 = colour.value(kVideoYCbCrMatrixKey).toString() == kVideoColor_ITU_R_709_2;
        if (s.bt709) {
            c->color_primaries = AVCOL_PRI_BT709;
            c->color_trc = AVCOL_TRC_BT709;
            c->colorspace = AVCOL_SPC_BT709;
        }
        c->color_range = choice.pixelFormat == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        if (compression.contains(kVideoAverageBitRateKey))
            c->bit_rate = compression.value(kVideoAverageBitRateKey).toLongLong();
        if (QString(choice.encoderName) == "mjpeg") {
            const double quality = std::clamp(compression.value(kVideoQualityKey, 0.75).toDouble(), 0.0, 1.0);
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = int(FF_QP2LAMBDA * (2 + (1.0 - quality) * 29));
        } else if (QString(choice.encoderName) == "libx264") {
            av_dict_set(&options, "preset", "veryfast", 0);
            if (setup.realTime)
                c->thread_count = realTimeEncoderThreads(c->width, c->height, c->framerate);
            if (compression.value(kVideoProfileLevelKey).toString() == kVideoProfileLevelH264HighAutoLevel)
                av_dict_set(&options, "profile", "high", 0);
            if (!c->bit_rate)
                av_dict_set(&options, "crf", "23", 0);
        } else if (QString(choice.encoderName) == "libx265") {
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "x265-params", "log-level=error", 0);
            av_dict_set(&options, "profile", choice.pixelFormat == AV_PIX_FMT_YUV420P10LE ? "main10" : "main", 0);
        } else if (choice.proresProfile >= 0) {
            av_dict_set_int(&options, "profile", choice.proresProfile, 0);
        }
        const QSize natural = setup.naturalSize;
        if (natural.isValid() && !natural.isEmpty() && natural != QSize(c->width, c->height)) {
            av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den,
                      std::int64_t(natural.width()) * c->height, std::int64_t(natural.height()) * c->width, 1 << 30);
        }
        s.stream = avformat_new_stream(format, nullptr);
        if (s.stream) {
            s.stream->codecpar->codec_tag = 0;
            s.stream->sample_aspect_ratio = c->sample_aspect_ratio;
        }
        (void)choice.codecTag;
    } else {
        AudioCodecChoice choice;
        if (!chooseAudioCodec(setup.settings, setup.sourceFormatHint, &choice, error))
            return nullptr;
        codec = avcodec_find_encoder_by_name(choice.encoderName);
        if (!codec) {
            if (error)
                *error = settingsError(plat::format("No audio encoder %s", choice.encoderName));
            return nullptr;
        }
        s.codec = avcodec_alloc_context3(codec);
        AVCodecContext *c = s.codec;
        c->sample_rate = int(std::lround(sampleRateOfSettings(setup.settings, setup.sourceFormatHint)));
        av_channel_layout_default(&c->ch_layout, channelCountOfSettings(setup.settings, setup.sourceFormatHint));
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->time_base = AVRational {1, c->sample_rate};
        if (setup.settings.contains(kAudioEncoderBitRateKey))
            c->bit_rate = setup.settings.value(kAudioEncoderBitRateKey).toLongLong();
        s.stream = avformat_new_stream(format, nullptr);
    }
    if (!s.stream) {
        av_dict_free(&options);
        if (error)
            *error = ffmpegError("Cannot add a track", AVERROR(ENOMEM));
        return nullptr;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(s.codec, codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        if (error)
            *error = ffmpegError(plat::format("Cannot open the %s encoder", codec->name), status);
        return nullptr;
    }
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.stream->time_base = s.codec->time_base;
    if (!setup.trackName.isEmpty())
        av_dict_set(&s.stream->metadata, "handler_name", setup.trackName.toUtf8().constData(), 0);
    for (auto it = setup.metadata.cbegin(); it != setup.metadata.cend(); ++it)
        av_dict_set(&s.stream->metadata, it.key().toUtf8().constData(), it.value().toString().toUtf8().constData(), 0);

    if (setup.mediaType == FormatDescription::MediaType::Video) {
        s.frame->format = s.codec->pix_fmt;
        s.frame->width = s.codec->width;
        s.frame->height = s.codec->height;
        s.converter = std::make_unique<WriterPictureConverterPrivate>(WriterPictureConverterPrivate::Target {
            s.codec->width, s.codec->height, s.codec->pix_fmt, s.bt709, s.codec->color_range == AVCOL_RANGE_JPEG,
            setup.settings.value(kVideoScalingModeKey, kVideoScalingModeResizeAspect).toString()});
    } else {
        s.chunkFrames = s.codec->frame_size > 0 ? s.codec->frame_size : kAudioChunkFrames;
        s.fifo = av_audio_fifo_alloc(s.codec->sample_fmt, s.codec->ch_layout.nb_channels, s.chunkFrames * 4);
    }
    if (av_frame_get_buffer(s.frame, 0) < 0 && setup.mediaType == FormatDescription::MediaType::Video) {
        if (error)
            *error = ffmpegError("Cannot allocate a frame", AVERROR(ENOMEM));
        return nullptr;
    }
    return encoder;
}

bool AssetWriterEncoder::encode(const SampleBufferPtr &sample, const MediaTime &sessionStart, AssetWriter &writer,
                                ErrorPtr *error)
{
    if (d->mediaType == FormatDescription::MediaType::Video)
        return d->encodeVideo(*sample, sessionStart, writer, error);
    return d->encodeAudio(sample, sessionStart, writer, error);
}

bool AssetWriterEncoder::State::encodeVideo(const SampleBuffer &sample, const MediaTime &sessionStart,
                                            AssetWriter &writer, ErrorPtr *error)
{
    const PixelBufferPtr &image = sample.imageBuffer();
    if (!image || WriterPictureConverterPrivate::sourceFormatOf(image->pixelFormatType()) == AV_PIX_FMT_NONE) {
        if (error)
            *error = settingsError("The video sample has no picture of a supported pixel format");
        return false;
    }
    const int makeWritable = av_frame_make_writable(frame);
    if (makeWritable < 0) {
        if (error)
            *error = ffmpegError("Cannot reuse the frame", makeWritable);
        return false;
    }
    if (!converter->convert(*image, frame, error))
        return false;
    const MediaTime relative = sample.presentationTimeStamp() - sessionStart;
    frame->pts = av_rescale_q(relative.value(), AVRational {1, relative.timescale()}, codec->time_base);
    if (bt709) {
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
    }
    frame->color_range = codec->color_range;
    const MediaTime duration = sample.duration();
    durations.push_back(duration.isNumeric() && duration.value() > 0
                            ? av_rescale_q(duration.value(), AVRational {1, duration.timescale()}, codec->time_base)
                            : 0);
    return sendFrame(frame, writer, error);
}

bool AssetWriterEncoder::State::encodeAudio(const SampleBufferPtr &sample, const MediaTime &sessionStart,
                                            AssetWriter &writer, ErrorPtr *error)
{
    const FormatDescriptionPtr &format = sample->formatDescription();
    if (!format || !format->isAudio() || format->sampleRate() < 1) {
        if (error)
            *error = settingsError("The audio input was given a sample that is not sound");
        return false;
    }
    // Where the buffer belongs on the track, in output frames.
    const MediaTime relative = sample->presentationTimeStamp() - sessionStart;
    HeldSound held;
    held.sample = sample;
    held.placeAt = av_rescale_rnd(relative.value(), codec->sample_rate, relative.timescale(), AV_ROUND_NEAR_INF);
    held.frames = av_rescale(sample->numSamples(), codec->sample_rate, std::lround(format->sampleRate()));
    heldSound.push_back(held);
    heldFrames += held.frames;
    const std::int64_t lookAhead = std::llround(kLookAheadSeconds * codec->sample_rate);
    while (!heldSound.empty() && heldFrames - heldSound.front().frames >= lookAhead) {
        if (!placeHeldSound(writer, error))
            return false;
    }
    return true;
}

bool AssetWriterEncoder::State::useConverterFor(const FormatDescription &format, ErrorPtr *error)
{
    const int inRate = int(std::lround(format.sampleRate()));
    const int inChannels = format.channelCount();
    const AVSampleFormat inFormat = sampleFormatOf(format);
    if (resampler && inRate == resamplerRate && inChannels == resamplerChannels && inFormat == resamplerFormat)
        return true;
    swr_free(&resampler);
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, inChannels);
    const int status = swr_alloc_set_opts2(&resampler, &codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                                           &inLayout, inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (status < 0 || swr_init(resampler) < 0) {
        swr_free(&resampler);
        if (error)
            *error = ffmpegError("Cannot convert the sound for the encoder", status < 0 ? status : AVERROR(EINVAL));
        return false;
    }
    resamplerRate = inRate;
    resamplerChannels = inChannels;
    resamplerFormat = inFormat;
    correction = 0; // (a new converter starts without stretching)
    return true;
}

bool AssetWriterEncoder::State::keepsOffset(std::int64_t offset) const
{
    // Where each later held buffer lies against the sound as it would go on
    // without a correction: near `offset` when the sound really jumped, near
    // zero when only the first buffer's time did.
    std::vector<std::int64_t> later;
    std::int64_t expected = heldSound.front().placeAt - offset + heldSound.front().frames;
    for (auto it = std::next(heldSound.begin()); it != heldSound.end(); ++it) {
        later.push_back(it->placeAt - expected);
        expected += it->frames;
    }
    if (later.empty())
        return true;
    auto middle = later.begin() + std::ptrdiff_t(later.size() / 2);
    std::nth_element(later.begin(), middle, later.end());
    return std::abs(*middle - offset) < std::abs(*middle);
}

bool AssetWriterEncoder::State::placeHeldSound(AssetWriter &writer, ErrorPtr *error)
{
    const HeldSound held = heldSound.front();
    const SampleBuffer &sample = *held.sample;
    const FormatDescriptionPtr &format = sample.formatDescription();
    if (!useConverterFor(*format, error))
        return false;
    const int inRate = resamplerRate;
    const int inChannels = resamplerChannels;
    const std::int64_t placeAt = held.placeAt;
    const int frames = int(sample.numSamples());
    int skipFrames = 0; // input frames of this buffer left out
    if (nextAudioPts == AV_NOPTS_VALUE) {
        nextAudioPts = std::max<std::int64_t>(0, placeAt);
        framesToSkip = placeAt < 0 ? -placeAt : 0;
        placement.sampleRate = codec->sample_rate;
    } else {
        const std::int64_t offset = placeAt - soundEnd();
        const std::int64_t gapFrames = std::llround(AssetWriterEncoder::kGapSeconds * codec->sample_rate);
        const bool jump = std::abs(offset) > gapFrames && keepsOffset(offset);
        if (jump && offset > 0) {
            if (!fillGap(offset, inRate, writer, error))
                return false;
        } else if (jump) {
            const std::int64_t overlap = av_rescale_rnd(-offset, inRate, codec->sample_rate, AV_ROUND_UP);
            ++placement.overlapCount;
            placement.trimmedFrames += std::min<std::int64_t>(-offset, held.frames);
            skipFrames = int(std::min<std::int64_t>(overlap, frames));
        } else {
            followDrift(std::clamp(offset, -gapFrames, gapFrames), int(held.frames));
        }
    }
    heldSound.pop_front();
    heldFrames -= held.frames;
    if (skipFrames >= frames)
        return true;
    const std::uint8_t *inPlanes[64] = {};
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(sample.audioData().constData());
    const std::ptrdiff_t skipBytes = std::ptrdiff_t(skipFrames) * format->bytesPerFrame();
    if (format->isInterleaved()) {
        inPlanes[0] = bytes + skipBytes;
    } else {
        for (int ch = 0; ch < inChannels && ch < 64; ++ch)
            inPlanes[ch] = bytes + std::ptrdiff_t(ch) * frames * format->bytesPerFrame() + skipBytes;
    }
    if (!convertIntoFifo(inPlanes, frames - skipFrames, error))
        return false;
    return encodeAudioChunks(false, writer, error);
}

bool AssetWriterEncoder::State::convertIntoFifo(const std::uint8_t *const *planes, int frames, ErrorPtr *error)
{
    const int capacity = swr_get_out_samples(resampler, frames);
    if (capacity <= 0)
        return true;
    std::uint8_t **converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, codec->ch_layout.nb_channels, capacity,
                                           codec->sample_fmt, 0)
        < 0) {
        if (error)
            *error = ffmpegError("Cannot convert the sound", AVERROR(ENOMEM));
        return false;
    }
    const int produced = swr_convert(resampler, converted, capacity, const_cast<const std::uint8_t **>(planes), frames);
    bool ok = produced >= 0;
    if (produced > 0)
        ok = av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), produced) == produced;
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok && error)
        *error = ffmpegError("Cannot convert the sound", produced < 0 ? produced : AVERROR(ENOMEM));
    return ok;
}

std::int64_t AssetWriterEncoder::State::soundEnd() const
{
    // Where the sound handed over so far ends on the track: encoded, waiting
    // in the FIFO (less what is still to be skipped) and held back by the
    // converter.
    return nextAudioPts + av_audio_fifo_size(fifo) - framesToSkip + swr_get_delay(resampler, codec->sample_rate);
}

bool AssetWriterEncoder::State::fillGap(std::int64_t frames, int inRate, AssetWriter &writer, ErrorPtr *error)
{
    // The silence goes through the converter behind what it holds back, a
    // piece at a time so that a long gap is never held whole.
    const std::int64_t inputFrames = av_rescale_rnd(frames, inRate, codec->sample_rate, AV_ROUND_NEAR_INF);
    const std::uint8_t *nothing[64] = {};
    std::uint8_t none = 0;
    nothing[0] = &none;
    for (std::int64_t left = inputFrames; left > 0;) {
        const int step = int(std::min<std::int64_t>(left, 1 << 15));
        const int status = swr_inject_silence(resampler, step);
        if (status < 0) {
            if (error)
                *error = ffmpegError("Cannot fill a gap in the sound", status);
            return false;
        }
        left -= step;
        if (!convertIntoFifo(nothing, 0, error) || !encodeAudioChunks(false, writer, error))
            return false;
    }
    ++placement.gapCount;
    placement.silenceFrames += frames;
    return true;
}

void AssetWriterEncoder::State::followDrift(std::int64_t offset, int outFrames)
{
    const double rate = codec->sample_rate;
    averageOffset += std::min(1.0, outFrames / (kDriftAveragingSeconds * rate)) * (double(offset) - averageOffset);
    double wanted = 0;
    if (std::abs(averageOffset) > kDriftDeadBandSeconds * rate)
        wanted = std::clamp(averageOffset / (kDriftCatchUpSeconds * rate), -AssetWriterEncoder::kMaxDriftCorrection,
                            AssetWriterEncoder::kMaxDriftCorrection);
    const int delta = int(std::lround(wanted * kDriftCompensationSpan));
    if (delta == int(std::lround(correction * kDriftCompensationSpan)))
        return;
    // A positive delta makes more output frames: the sound is stretched.
    if (swr_set_compensation(resampler, delta, delta ? kDriftCompensationSpan : 0) < 0)
        return;
    correction = double(delta) / kDriftCompensationSpan;
    placement.driftCorrectionPpm = correction * 1e6;
    placement.largestDriftCorrectionPpm = std::max(placement.largestDriftCorrectionPpm,
                                                   std::abs(placement.driftCorrectionPpm));
}

bool AssetWriterEncoder::State::encodeAudioChunks(bool final, AssetWriter &writer, ErrorPtr *error)
{
    if (framesToSkip > 0) {
        const int drop = int(std::min<std::int64_t>(framesToSkip, av_audio_fifo_size(fifo)));
        av_audio_fifo_drain(fifo, drop);
        framesToSkip -= drop;
    }
    const bool smallLast = codec->codec->capabilities
                           & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (av_audio_fifo_size(fifo) >= chunkFrames || (final && av_audio_fifo_size(fifo) > 0)) {
        const int available = std::min(av_audio_fifo_size(fifo), chunkFrames);
        AVFrame *chunk = av_frame_alloc();
        chunk->nb_samples = smallLast || available == chunkFrames ? available : chunkFrames;
        chunk->format = codec->sample_fmt;
        chunk->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&chunk->ch_layout, &codec->ch_layout);
        if (av_frame_get_buffer(chunk, 0) < 0) {
            av_frame_free(&chunk);
            if (error)
                *error = ffmpegError("Cannot allocate sound", AVERROR(ENOMEM));
            return false;
        }
        if (chunk->nb_samples > available)
            av_samples_set_silence(chunk->extended_data, 0, chunk->nb_samples, codec->ch_layout.nb_channels,
                                   codec->sample_fmt);
        av_audio_fifo_read(fifo, reinterpret_cast<void **>(chunk->extended_data), available);
        chunk->pts = nextAudioPts;
        nextAudioPts += available;
        const bool ok = sendFrame(chunk, writer, error);
        av_frame_free(&chunk);
        if (!ok)
            return false;
    }
    return true;
}

SoundPlacement AssetWriterEncoder::soundPlacement() const { return d->placement; }

bool AssetWriterEncoder::flush(AssetWriter &writer, ErrorPtr *error)
{
    State &s = *d;
    while (!s.heldSound.empty()) {
        if (!s.placeHeldSound(writer, error))
            return false;
    }
    if (s.mediaType == FormatDescription::MediaType::Audio && s.resampler) {
        const int capacity = swr_get_out_samples(s.resampler, 0);
        if (capacity > 0) {
            std::uint8_t **converted = nullptr;
            if (av_samples_alloc_array_and_samples(&converted, nullptr, s.codec->ch_layout.nb_channels, capacity,
                                                   s.codec->sample_fmt, 0)
                >= 0) {
                const int produced = swr_convert(s.resampler, converted, capacity, nullptr, 0);
                if (produced > 0)
                    av_audio_fifo_write(s.fifo, reinterpret_cast<void **>(converted), produced);
                av_freep(&converted[0]);
                av_freep(&converted);
            }
        }
        if (!s.encodeAudioChunks(true, writer, error))
            return false;
    }
    if (!s.sendFrame(nullptr, writer, error))
        return false;
    if (s.haveHeldPacket) {
        if (s.heldPacket->duration <= 0)
            s.heldPacket->duration = s.lastKnownDuration > 0
                                         ? s.lastKnownDuration
                                         : av_rescale_q(1, av_inv_q(s.codec->framerate), s.codec->time_base);
        s.haveHeldPacket = false;
        return s.sendPacketOn(writer, s.heldPacket, error);
    }
    return true;
}

} // namespace plat
