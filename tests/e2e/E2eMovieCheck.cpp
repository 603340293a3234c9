#include "tests/e2e/E2eMovieCheck.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <complex>
#include <tuple>

namespace e2e {

const TrackReport *MovieReport::track(const QString &name) const
{
    for (const TrackReport &t : tracks)
        if (t.name == name)
            return &t;
    return nullptr;
}

namespace {

struct Decoding
{
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    SwsContext *scaler = nullptr;
    bool haveFirstSample = false;
};

constexpr int kThumbWidth = 64;
constexpr int kThumbHeight = 36;

void takeFrames(AVFormatContext *format, unsigned index, Decoding &d, TrackReport &track, AVFrame *frame)
{
    const AVRational base = format->streams[index]->time_base;
    while (avcodec_receive_frame(d.codec, frame) >= 0) {
        const std::int64_t pts = frame->best_effort_timestamp;
        const double seconds = pts == AV_NOPTS_VALUE ? NAN : double(pts) * av_q2d(base);
        if (track.isVideo) {
            d.scaler = sws_getCachedContext(d.scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                            kThumbWidth, kThumbHeight, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr,
                                            nullptr);
            std::uint8_t thumb[kThumbWidth * kThumbHeight];
            std::uint8_t *planes[1] = {thumb};
            int strides[1] = {kThumbWidth};
            double sum = 0;
            std::uint64_t digest = 1469598103934665603ull; // FNV-1a
            if (d.scaler && sws_scale(d.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0) {
                for (std::uint8_t v : thumb) {
                    sum += v;
                    digest = (digest ^ v) * 1099511628211ull;
                }
            }
            track.frameTimes.push_back(seconds);
            track.frameBrightness.push_back(sum / (kThumbWidth * kThumbHeight));
            track.frameDigests.push_back(digest);
            track.frameNumbers.push_back(frameNumber(thumb, kThumbWidth, kThumbHeight));
        } else {
            if (!d.resampler) {
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                swr_alloc_set_opts2(&d.resampler, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                std::vector<double> matrix(std::size_t(frame->ch_layout.nb_channels), 0.0);
                matrix[0] = 1.0; // the first channel only
                swr_set_matrix(d.resampler, matrix.data(), 1);
                swr_init(d.resampler);
            }
            if (!d.haveFirstSample) {
                d.haveFirstSample = true;
                track.firstSampleTime = std::isnan(seconds) ? 0 : seconds;
            }
            std::vector<float> out(std::size_t(frame->nb_samples) + 64);
            auto *plane = reinterpret_cast<std::uint8_t *>(out.data());
            const int got = swr_convert(d.resampler, &plane, int(out.size()),
                                        const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
            if (got > 0)
                track.samples.insert(track.samples.end(), out.begin(), out.begin() + got);
        }
        av_frame_unref(frame);
    }
}

} // namespace

MovieReport readMovie(const QString &path)
{
    MovieReport report;
    AVFormatContext *format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = avformat_open_input(&format, file.constData(), nullptr, nullptr);
    if (rc >= 0)
        rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        report.error = QString::fromUtf8(text);
        avformat_close_input(&format);
        return report;
    }
    report.opened = true;
    std::vector<Decoding> decoding(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *stream = format->streams[i];
        TrackReport track;
        if (const AVDictionaryEntry *name = av_dict_get(stream->metadata, "handler_name", nullptr, 0))
            track.name = QString::fromUtf8(name->value);
        track.codec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        track.isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        track.width = stream->codecpar->width;
        track.height = stream->codecpar->height;
        track.sampleRate = stream->codecpar->sample_rate;
        track.channels = stream->codecpar->ch_layout.nb_channels;
        if (stream->duration != AV_NOPTS_VALUE)
            track.durationSeconds = double(stream->duration) * av_q2d(stream->time_base);
        report.tracks.push_back(track);
        if (const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id)) {
            decoding[i].codec = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoding[i].codec, stream->codecpar);
            decoding[i].codec->pkt_timebase = stream->time_base;
            if (avcodec_open2(decoding[i].codec, codec, nullptr) < 0)
                avcodec_free_context(&decoding[i].codec);
        }
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        if (index < report.tracks.size()) {
            TrackReport &track = report.tracks[index];
            if (packet->pts != AV_NOPTS_VALUE)
                track.packetTimes.push_back(double(packet->pts) * av_q2d(format->streams[index]->time_base));
            if (decoding[index].codec) {
                if (avcodec_send_packet(decoding[index].codec, packet) < 0)
                    ++track.decodeErrors;
                takeFrames(format, index, decoding[index], track, frame);
            }
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < decoding.size(); ++i) {
        if (decoding[i].codec) {
            avcodec_send_packet(decoding[i].codec, nullptr);
            takeFrames(format, i, decoding[i], report.tracks[i], frame);
            avcodec_free_context(&decoding[i].codec);
        }
        swr_free(&decoding[i].resampler);
        sws_freeContext(decoding[i].scaler);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return report;
}

namespace {

void fft(std::vector<std::complex<double>> &a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

double dominantFrequency(const TrackReport &audio, double from, double to)
{
    constexpr std::size_t kWindow = 8192;
    if (audio.sampleRate <= 0 || audio.samples.size() < kWindow)
        return 0;
    std::vector<double> magnitude(kWindow / 2, 0.0);
    int windows = 0;
    for (double second = std::floor(from); second < to; second += 1.0) {
        const double start = second + 0.3;
        if (start < from || start + double(kWindow) / audio.sampleRate > to)
            continue;
        const auto first = std::int64_t(std::lround((start - audio.firstSampleTime) * audio.sampleRate));
        if (first < 0 || std::size_t(first) + kWindow > audio.samples.size())
            continue;
        std::vector<std::complex<double>> data(kWindow);
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kWindow - 1));
            data[i] = audio.samples[std::size_t(first) + i] * hann;
        }
        fft(data);
        for (std::size_t k = 1; k < kWindow / 2; ++k)
            magnitude[k] += std::abs(data[k]);
        ++windows;
    }
    if (windows == 0)
        return 0;
    const auto peak = std::size_t(std::max_element(magnitude.begin() + 1, magnitude.end()) - magnitude.begin());
    // Parabolic interpolation between the neighbouring bins.
    double offset = 0;
    if (peak > 1 && peak + 1 < magnitude.size()) {
        const double l = magnitude[peak - 1], c = magnitude[peak], r = magnitude[peak + 1];
        const double denominator = l - 2 * c + r;
        if (denominator != 0)
            offset = 0.5 * (l - r) / denominator;
    }
    return (double(peak) + offset) * audio.sampleRate / double(kWindow);
}

namespace {

// A picture brighter than this shows a flash; one darker than kDarkLevel
// shows none (between the two, the picture keeps the state of the one before).
constexpr double kFlashLevel = 200;
constexpr double kDarkLevel = 120;

// The pictures' (time, brightness, number), by time (decoding order is
// presentation order here, but keep it safe).
std::vector<std::tuple<double, double, long>> picturesByTime(const TrackReport &video)
{
    std::vector<std::tuple<double, double, long>> frames;
    for (std::size_t i = 0; i < video.frameTimes.size(); ++i)
        frames.emplace_back(video.frameTimes[i], video.frameBrightness[i],
                            i < video.frameNumbers.size() ? video.frameNumbers[i] : -1);
    std::sort(frames.begin(), frames.end());
    return frames;
}

} // namespace

std::vector<Flash> flashTimes(const TrackReport &video, double frameInterval)
{
    std::vector<Flash> times;
    bool bright = true; // a movie that opens bright has no onset at its start
    double before = -frameInterval; // the grab before this frame
    for (const auto &[time, level, number] : picturesByTime(video)) {
        const bool now = level > kFlashLevel;
        if (now && !bright)
            times.push_back({(before + time) / 2, (time - before) / 2, number});
        if (level > kFlashLevel || level < kDarkLevel)
            bright = now;
        before = time;
    }
    return times;
}

std::optional<Flash> openingFlash(const TrackReport &video, double flashSeconds)
{
    const auto frames = picturesByTime(video);
    if (frames.empty() || std::get<1>(frames.front()) <= kFlashLevel)
        return std::nullopt;
    const auto &[time, level, number] = frames.front();
    return Flash {time - flashSeconds / 2, flashSeconds / 2, number};
}

long frameNumber(const std::uint8_t *grey, int width, int height)
{
    if (!grey || width < 16 || height < 20)
        return -1;
    const int y = int(height * (1.0 - 1.0 / 40.0));
    long number = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const int x = int((bit + 0.5) * width / 16.0);
        number = (number << 1) | (grey[std::size_t(y) * std::size_t(width) + std::size_t(x)] > 128 ? 1 : 0);
    }
    return number;
}

std::vector<double> clickTimes(const TrackReport &audio, float threshold)
{
    std::vector<double> times;
    const auto quiet = std::size_t(0.3 * audio.sampleRate);
    std::size_t lastLoud = 0;
    bool seenLoud = false;
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        if (std::abs(audio.samples[i]) < threshold)
            continue;
        if (!seenLoud || i - lastLoud > quiet)
            times.push_back(audio.sampleTime(i));
        seenLoud = true;
        lastLoud = i;
    }
    return times;
}

int repeatedFrames(const TrackReport &video)
{
    int repeated = 0;
    for (std::size_t i = 1; i < video.frameDigests.size(); ++i)
        if (video.frameDigests[i] == video.frameDigests[i - 1])
            ++repeated;
    return repeated;
}

double largestGap(const std::vector<double> &times)
{
    double gap = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

QStringList ffprobeStreams(const QString &path, QString *error)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_packets:stream_tags=handler_name"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        *error = QStringLiteral("ffprobe failed: ") + QString::fromUtf8(probe.readAllStandardError());
        return {};
    }
    QStringList lines;
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(stream.value("tags").toObject().value("handler_name").toString(),
                          stream.value("codec_name").toString())
                     .arg(stream.value("width").toInt())
                     .arg(stream.value("height").toInt())
                     .arg(stream.value("nb_read_packets").toString());
    }
    return lines;
}

} // namespace e2e
