#include "Platform/Media/MovieAudioMixdown.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace plat {

namespace movie_mixdown_detail {

ErrorPtr mixdownError(qint64 code, const QString &message) { return Error::make(kPlatformErrorDomain, code, message); }

ErrorPtr mixdownAvError(const QString &what, int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return mixdownError(MovieAudioMixdown::kMixFailed, plat::format("%@: %@", what, QString::fromUtf8(text)));
}

std::uint32_t formatIDOfCodec(AVCodecID id)
{
    if (id == AV_CODEC_ID_AAC)
        return kAudioFormatIDMPEG4AAC;
    if (id == AV_CODEC_ID_ALAC)
        return kAudioFormatIDAppleLossless;
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    if (descriptor && QByteArray(descriptor->name).startsWith("pcm_"))
        return kAudioFormatIDLinearPCM;
    return 0x3f3f3f3f; // '????'
}

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

InputPtr openMovie(const QString &path, ErrorPtr *error)
{
    AVFormatContext *context = nullptr;
    int status = media_file::openLocalFile(&context, path);
    if (status >= 0)
        status = avformat_find_stream_info(context, nullptr);
    if (status < 0) {
        if (context)
            avformat_close_input(&context);
        fail(error, mixdownError(MovieAudioMixdown::kUnreadableMovie, plat::format("Cannot read the movie %@", path)));
        return nullptr;
    }
    return InputPtr(context);
}

// One audio track read on its own demuxer, decoded and converted to the
// mix format; it yields silence before its start and after its end.
struct MixdownTrackReader
{
    InputPtr input;
    int streamIndex = -1;
    AVCodecContext *decoder = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::int64_t leadingSilence = 0; // frames before the track starts
    bool ended = false;
    int channels = 2;
    int rate = 48000;

    ~MixdownTrackReader()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
    }

    bool open(const QString &path, int index, int outChannels, int outRate, ErrorPtr *error)
    {
        input = openMovie(path, error);
        if (!input)
            return false;
        streamIndex = index;
        channels = outChannels;
        rate = outRate;
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVStream *stream = input->streams[index];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return fail(error, mixdownError(MovieAudioMixdown::kMixFailed,
                                            plat::format("No decoder for the audio track %d", index)));
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        int status = avcodec_open2(decoder, codec, nullptr);
        if (status < 0)
            return fail(error, mixdownAvError("Cannot decode an audio track", status));
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, outChannels);
        AVChannelLayout inLayout;
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &decoder->ch_layout);
        status = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout,
                                     decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (status < 0 || swr_init(resampler) < 0)
            return fail(error, mixdownAvError("Cannot convert an audio track", status < 0 ? status : AVERROR(EINVAL)));
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, outChannels, 4096);
        const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        leadingSilence = std::max<std::int64_t>(0, av_rescale_q(start, stream->time_base, AVRational {1, outRate}));
        return true;
    }

    ErrorPtr failure; // the first reading, decoding or converting error

    bool failWith(const QString &what, int status)
    {
        if (!failure)
            failure = mixdownAvError(plat::format("%@ of the audio track %d", what, streamIndex), status);
        ended = true;
        return false;
    }

    bool convert(AVFrame *decoded)
    {
        const int capacity = swr_get_out_samples(resampler, decoded ? decoded->nb_samples : 0);
        if (capacity <= 0)
            return true;
        uint8_t **out = nullptr;
        if (av_samples_alloc_array_and_samples(&out, nullptr, channels, capacity, AV_SAMPLE_FMT_FLTP, 0) < 0)
            return failWith("Cannot convert the sound", AVERROR(ENOMEM));
        const int got = swr_convert(resampler, out, capacity,
                                    decoded ? const_cast<const uint8_t **>(decoded->extended_data) : nullptr,
                                    decoded ? decoded->nb_samples : 0);
        const bool ok = got < 0 || av_audio_fifo_write(fifo, reinterpret_cast<void **>(out), got) == got;
        av_freep(&out[0]);
        av_freep(&out);
        if (got < 0)
            return failWith("Cannot convert the sound", got);
        return ok || failWith("Cannot convert the sound", AVERROR(ENOMEM));
    }

    // Takes what the decoder has ready; false on a decoding error.
    bool receiveFrames()
    {
        for (;;) {
            const int status = avcodec_receive_frame(decoder, frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0)
                return failWith("Cannot decode the sound", status);
            const bool ok = convert(frame);
            av_frame_unref(frame);
            if (!ok)
                return false;
        }
    }

    // Decodes until `frames` converted frames are held or the track ends;
    // false when the track cannot be read or decoded (the mix would miss
    // sound without saying so).
    bool fill(int frames)
    {
        while (!ended && av_audio_fifo_size(fifo) < frames) {
            const int status = av_read_frame(input.get(), packet);
            if (status == AVERROR_EOF) {
                avcodec_send_packet(decoder, nullptr);
                if (!receiveFrames() || !convert(nullptr))
                    return false;
                ended = true;
                break;
            }
            if (status < 0)
                return failWith("Cannot read the sound", status);
            int sent = 0;
            if (packet->stream_index == streamIndex)
                sent = avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            if (sent < 0)
                return failWith("Cannot decode the sound", sent);
            if (!receiveFrames())
                return false;
        }
        return true;
    }

    // Adds `frames` frames of this track into the mix planes.
    bool mixInto(std::vector<std::vector<float>> &mix, int frames)
    {
        int offset = 0;
        if (leadingSilence > 0) {
            offset = int(std::min<std::int64_t>(leadingSilence, frames));
            leadingSilence -= offset;
        }
        const int wanted = frames - offset;
        if (wanted <= 0)
            return true;
        if (!fill(wanted))
            return false;
        const int available = std::min(wanted, av_audio_fifo_size(fifo));
        if (available <= 0)
            return true;
        std::vector<std::vector<float>> planes(std::size_t(channels), std::vector<float>(std::size_t(available), 0.0f));
        std::vector<void *> pointers;
        for (auto &plane : planes)
            pointers.push_back(plane.data());
        av_audio_fifo_read(fifo, pointers.data(), available);
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < available; ++f)
                mix[std::size_t(c)][std::size_t(offset + f)] += planes[std::size_t(c)][std::size_t(f)];
        return true;
    }

    bool finished() const { return ended && leadingSilence == 0 && av_audio_fifo_size(fifo) == 0; }
};

// Keeps the mix below full scale without clipping it: one gain for all
// channels drops at once to what the loudest sample needs and recovers
// slowly, so loud passages are turned down instead of flattened or wrapped.
struct MixdownLimiter
{
    static constexpr float kCeiling = 0.98f;
    static constexpr double kRecoverySeconds = 0.25; // from no gain to full
    float gain = 1.0f;
    float recoveryPerFrame = 0;

    explicit MixdownLimiter(int rate)
        : recoveryPerFrame(float(1.0 / (kRecoverySeconds * rate)))
    {}

    void process(std::vector<std::vector<float>> &mix, int frames)
    {
        for (int f = 0; f < frames; ++f) {
            float peak = 0;
            for (const auto &plane : mix)
                peak = std::max(peak, std::abs(plane[std::size_t(f)]));
            const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;
            gain = std::min(needed, gain + recoveryPerFrame);
            for (auto &plane : mix)
                plane[std::size_t(f)] *= gain;
        }
    }
};

} // namespace movie_mixdown_detail
using namespace movie_mixdown_detail;

std::optional<std::vector<MovieAudioMixdown::AudioTrack>> MovieAudioMixdown::audioTracks(const QString &moviePath,
                                                                                         ErrorPtr *error)
{
    InputPtr input = openMovie(moviePath, error);
    if (!input)
        return std::nullopt;
    std::vector<AudioTrack> tracks;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters *codec = input->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
            tracks.push_back({codec->ch_layout.nb_channels, formatIDOfCodec(codec->codec_id)});
    }
    return tracks;
}

bool MovieAudioMixdown::mixdown(const QString &sourcePath, const QString &targetPath, const Options &options,
                                const std::atomic<bool> &cancelled, const ProgressHandler &progress, ErrorPtr *error)
{
    InputPtr video = openMovie(sourcePath, error);
    if (!video)
        return false;
    const bool quickTime = QFileInfo(targetPath).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0;
    AVFormatContext *output = nullptr;
    const QByteArray target = QFile::encodeName(targetPath);
    int status = avformat_alloc_output_context2(&output, nullptr, quickTime ? "mov" : "mp4", target.constData());
    if (status < 0)
        return fail(error, mixdownAvError("Cannot make the movie container", status));
    struct OutputFree
    {
        AVFormatContext *&context;
        ~OutputFree()
        {
            if (context) {
                if (context->pb)
                    avio_closep(&context->pb);
                avformat_free_context(context);
            }
        }
    } outputFree {output};

    ErrorPtr failure;
    std::vector<int> videoMap(video->nb_streams, -1);
    std::vector<int> audioStreams;
    for (unsigned i = 0; i < video->nb_streams; ++i) {
        AVStream *in = video->streams[i];
        if (in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStreams.push_back(int(i));
            in->discard = AVDISCARD_ALL;
            continue;
        }
        if (in->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            in->discard = AVDISCARD_ALL;
            continue;
        }
        // Every video track goes into the result, or the mix fails.
        if (avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return fail(error,
                        mixdownError(kVideoNotCopied,
                                     plat::format("The video track %d (%s) cannot be copied into a %s file", int(i),
                                                  avcodec_get_name(in->codecpar->codec_id), output->oformat->name)));
        AVStream *out = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        av_dict_copy(&out->metadata, in->metadata, 0);
        videoMap[i] = out->index;
    }

    // The one mixed track.
    std::vector<std::unique_ptr<MixdownTrackReader>> readers;
    AVCodecContext *encoder = nullptr;
    AVStream *audioOut = nullptr;
    struct EncoderFree
    {
        AVCodecContext *&context;
        ~EncoderFree() { avcodec_free_context(&context); }
    } encoderFree {encoder};
    if (!audioStreams.empty()) {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        encoder = avcodec_alloc_context3(aac);
        encoder->sample_rate = options.sampleRate;
        av_channel_layout_default(&encoder->ch_layout, options.channels);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->bit_rate = options.bitRate;
        encoder->time_base = AVRational {1, options.sampleRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(encoder, aac, nullptr);
        if (status < 0)
            return fail(error, mixdownAvError("Cannot open the AAC encoder", status));
        audioOut = avformat_new_stream(output, nullptr);
        avcodec_parameters_from_context(audioOut->codecpar, encoder);
        audioOut->time_base = encoder->time_base;
        for (int index : audioStreams) {
            auto reader = std::make_unique<MixdownTrackReader>();
            if (!reader->open(sourcePath, index, options.channels, options.sampleRate, error))
                return false;
            readers.push_back(std::move(reader));
        }
    }
    status = avio_open(&output->pb, target.constData(), AVIO_FLAG_WRITE);
    if (status < 0)
        return fail(error, mixdownAvError(plat::format("Cannot create %@", targetPath), status));
    AVDictionary *muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    status = avformat_write_header(output, &muxOptions);
    av_dict_free(&muxOptions);
    if (status < 0) {
        fail(error, mixdownAvError("Cannot write the movie header", status));
        avio_closep(&output->pb);
        QFile::remove(targetPath);
        return false;
    }

    const double duration = video->duration > 0 ? double(video->duration) / AV_TIME_BASE : 0;
    // The first report comes at once, the next ones every 0.2 s.
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::milliseconds(200);
    auto report = [&](double seconds) {
        const auto now = std::chrono::steady_clock::now();
        if (progress && duration > 0 && now - lastReport >= std::chrono::milliseconds(200)) {
            lastReport = now;
            progress(std::clamp(seconds / duration, 0.0, 1.0));
        }
    };

    AVPacket *packet = av_packet_alloc();
    AVFrame *chunk = av_frame_alloc();
    const int chunkFrames = encoder ? (encoder->frame_size > 0 ? encoder->frame_size : 1024) : 0;
    std::int64_t audioPts = 0;
    MixdownLimiter limiter(options.sampleRate);
    bool videoDone = videoMap.empty() || std::all_of(videoMap.begin(), videoMap.end(), [](int m) { return m < 0; });
    bool audioDone = readers.empty();
    auto writeEncoded = [&]() -> bool {
        while (avcodec_receive_packet(encoder, packet) >= 0) {
            packet->stream_index = audioOut->index;
            av_packet_rescale_ts(packet, encoder->time_base, audioOut->time_base);
            const int written = av_interleaved_write_frame(output, packet);
            if (written < 0) {
                failure = mixdownAvError("Cannot write the mixed sound", written);
                return false;
            }
        }
        return true;
    };
    while (!failure && (!videoDone || !audioDone)) {
        if (cancelled.load()) {
            failure = mixdownError(kCancelled, QStringLiteral("The mix was cancelled"));
            break;
        }
        const double audioSeconds = encoder ? double(audioPts) / options.sampleRate : 1e300;
        if (!videoDone) {
            // Copy video up to the audio written so far (or all of it when there is none).
            status = av_read_frame(video.get(), packet);
            if (status == AVERROR_EOF) {
                videoDone = true;
            } else if (status < 0) {
                failure = mixdownAvError("Cannot read the video", status);
                break;
            } else if (packet->stream_index >= 0 && std::size_t(packet->stream_index) < videoMap.size()
                       && videoMap[std::size_t(packet->stream_index)] >= 0) {
                AVStream *in = video->streams[packet->stream_index];
                AVStream *out = output->streams[videoMap[std::size_t(packet->stream_index)]];
                const double seconds = packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * av_q2d(in->time_base);
                av_packet_rescale_ts(packet, in->time_base, out->time_base);
                packet->stream_index = out->index;
                packet->pos = -1;
                status = av_interleaved_write_frame(output, packet);
                if (status < 0)
                    failure = mixdownAvError("Cannot copy the video", status);
                report(seconds);
                if (seconds < audioSeconds || audioDone)
                    continue;
            } else {
                av_packet_unref(packet);
                continue;
            }
        }
        if (!audioDone && !failure) {
            std::vector<std::vector<float>> mix(std::size_t(options.channels),
                                                std::vector<float>(std::size_t(chunkFrames), 0.0f));
            for (auto &reader : readers) {
                if (!reader->mixInto(mix, chunkFrames)) {
                    failure = reader->failure;
                    break;
                }
            }
            if (failure)
                break;
            const bool allFinished = std::all_of(readers.begin(), readers.end(),
                                                 [](const auto &r) { return r->finished(); });
            limiter.process(mix, chunkFrames);
            chunk->nb_samples = chunkFrames;
            chunk->format = AV_SAMPLE_FMT_FLTP;
            chunk->sample_rate = options.sampleRate;
            av_channel_layout_default(&chunk->ch_layout, options.channels);
            status = av_frame_get_buffer(chunk, 0);
            if (status < 0) {
                failure = mixdownAvError("Cannot allocate the mixed sound", status);
                break;
            }
            for (int c = 0; c < options.channels; ++c) {
                auto *plane = reinterpret_cast<float *>(chunk->extended_data[c]);
                for (int f = 0; f < chunkFrames; ++f)
                    plane[f] = mix[std::size_t(c)][std::size_t(f)];
            }
            chunk->pts = audioPts;
            audioPts += chunkFrames;
            status = avcodec_send_frame(encoder, chunk);
            av_frame_unref(chunk);
            if (status < 0)
                failure = mixdownAvError("Cannot encode the mixed sound", status);
            else
                writeEncoded();
            report(double(audioPts) / options.sampleRate);
            if (allFinished) {
                avcodec_send_frame(encoder, nullptr);
                writeEncoded();
                audioDone = true;
            }
        }
    }
    av_frame_free(&chunk);
    av_packet_free(&packet);
    if (!failure) {
        status = av_write_trailer(output);
        if (status < 0)
            failure = mixdownAvError("Cannot complete the movie", status);
    }
    avio_closep(&output->pb);
    if (failure) {
        QFile::remove(targetPath);
        return fail(error, failure);
    }
    if (progress)
        progress(1.0);
    return true;
}

} // namespace plat
