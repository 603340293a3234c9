#pragma once
// Test helper: reads a written movie back with libavformat/libavcodec and
// reports each track (name, codec, size, frames, times) and, for sound, the
// decoded duration, the frequency of a tone on the first channel and that
// channel's loudness tenth of a second by tenth of a second.
#include "tests/support/TonePitch.h"

#include <QtCore/QFile>
#include <QtCore/QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace movieprobe {

struct TrackInfo
{
    QString handlerName;
    QString codecName;
    bool isVideo = false;
    int width = 0;
    int height = 0;
    int colourPrimaries = 0;
    std::int64_t packetCount = 0;
    std::int64_t decodedFrames = 0;
    std::vector<double> packetTimes; // presentation times in seconds, file order
    std::vector<std::size_t> keyPackets; // indexes into packetTimes of the packets marked key (sync) frames
    double startTime = NAN; // first presentation time (seconds)
    int channels = 0;
    int sampleRate = 0;
    std::int64_t decodedSamples = 0;
    double toneHz = 0;
    // The first channel's greatest magnitude in each tenth of a second of
    // the sound, from its first sample on.
    std::vector<float> peaks;
    double audioSeconds() const { return sampleRate ? double(decodedSamples) / sampleRate : 0; }
};

struct MovieInfo
{
    bool opened = false;
    QString formatName;
    std::vector<TrackInfo> tracks;
    const TrackInfo *track(const QString &name) const
    {
        for (const auto &t : tracks)
            if (t.handlerName == name)
                return &t;
        return nullptr;
    }
};

inline MovieInfo probeMovie(const QString &path)
{
    MovieInfo info;
    AVFormatContext *format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return info;
    }
    info.opened = true;
    info.formatName = QString::fromUtf8(format->iformat->name);
    std::vector<AVCodecContext *> decoders(format->nb_streams, nullptr);
    std::vector<SwrContext *> resamplers(format->nb_streams, nullptr);
    std::vector<std::vector<float>> firstChannel(format->nb_streams);
    // Where each sound track's packets say its sound ends (in samples): the
    // encoder pads its last frame to a whole frame and the packet's duration
    // tells how much of it is sound; the decoder returns the padding too.
    // Sound before zero is the encoder's priming, which the decoder drops.
    std::vector<std::int64_t> soundStart(format->nb_streams, INT64_MAX);
    std::vector<std::int64_t> soundEnd(format->nb_streams, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *stream = format->streams[i];
        TrackInfo track;
        if (const AVDictionaryEntry *name = av_dict_get(stream->metadata, "handler_name", nullptr, 0))
            track.handlerName = QString::fromUtf8(name->value);
        track.codecName = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        track.isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        track.width = stream->codecpar->width;
        track.height = stream->codecpar->height;
        track.colourPrimaries = stream->codecpar->color_primaries;
        track.channels = stream->codecpar->ch_layout.nb_channels;
        track.sampleRate = stream->codecpar->sample_rate;
        info.tracks.push_back(track);
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            continue;
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], stream->codecpar);
        if (avcodec_open2(decoders[i], codec, nullptr) < 0)
            avcodec_free_context(&decoders[i]);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto takeFrames = [&](unsigned index) {
        TrackInfo &track = info.tracks[index];
        while (avcodec_receive_frame(decoders[index], frame) >= 0) {
            ++track.decodedFrames;
            if (!track.isVideo) {
                track.decodedSamples += frame->nb_samples;
                if (!resamplers[index]) {
                    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                    swr_alloc_set_opts2(&resamplers[index], &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                        &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0,
                                        nullptr);
                    // Keep the first channel only.
                    std::vector<double> matrix(std::size_t(frame->ch_layout.nb_channels), 0.0);
                    matrix[0] = 1.0;
                    swr_set_matrix(resamplers[index], matrix.data(), 1);
                    swr_init(resamplers[index]);
                }
                std::vector<float> out(std::size_t(frame->nb_samples) + 64);
                auto *outPlane = reinterpret_cast<std::uint8_t *>(out.data());
                const int got = swr_convert(resamplers[index], &outPlane, int(out.size()),
                                            const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
                if (got > 0)
                    firstChannel[index].insert(firstChannel[index].end(), out.begin(), out.begin() + got);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (index < info.tracks.size()) {
            TrackInfo &track = info.tracks[index];
            ++track.packetCount;
            const AVRational base = format->streams[index]->time_base;
            if (!track.isVideo && track.sampleRate > 0 && packet->pts != AV_NOPTS_VALUE && packet->duration > 0) {
                const AVRational samples {1, track.sampleRate};
                soundStart[index] = std::min(soundStart[index],
                                             std::max<std::int64_t>(0, av_rescale_q(packet->pts, base, samples)));
                soundEnd[index] = std::max(soundEnd[index],
                                           av_rescale_q(packet->pts + packet->duration, base, samples));
            }
            if (packet->pts != AV_NOPTS_VALUE) {
                const double seconds = packet->pts * av_q2d(base);
                if (packet->flags & AV_PKT_FLAG_KEY)
                    track.keyPackets.push_back(track.packetTimes.size());
                track.packetTimes.push_back(seconds);
                if (std::isnan(track.startTime) || seconds < track.startTime)
                    track.startTime = seconds;
            }
            if (decoders[index] && avcodec_send_packet(decoders[index], packet) >= 0)
                takeFrames(index);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (!decoders[i])
            continue;
        avcodec_send_packet(decoders[i], nullptr);
        takeFrames(i);
        TrackInfo &track = info.tracks[i];
        auto &samples = firstChannel[i];
        const std::int64_t soundLength = soundEnd[i] - soundStart[i];
        if (!track.isVideo && soundLength > 0 && track.decodedSamples > soundLength) {
            track.decodedSamples = soundLength;
            if (std::int64_t(samples.size()) > soundLength)
                samples.resize(std::size_t(soundLength));
        }
        if (!track.isVideo && track.sampleRate >= 10) {
            const std::size_t tenth = std::size_t(track.sampleRate / 10);
            for (std::size_t from = 0; from < samples.size(); from += tenth) {
                const auto last = samples.begin() + std::ptrdiff_t(std::min(samples.size(), from + tenth));
                float peak = 0;
                for (auto it = samples.begin() + std::ptrdiff_t(from); it != last; ++it)
                    peak = std::max(peak, std::fabs(*it));
                track.peaks.push_back(peak);
            }
        }
        if (!track.isVideo && samples.size() > 4096 && track.sampleRate > 0) {
            // Past the encoder's start-up; a tone's pitch from its periods
            // (a cut or a gap in the sound leaves the median alone).
            track.toneHz = vktest::medianTonePitch(samples.data() + 2048, samples.size() - 2048, track.sampleRate,
                                                   1e-3);
        }
        avcodec_free_context(&decoders[i]);
        swr_free(&resamplers[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return info;
}

} // namespace movieprobe
