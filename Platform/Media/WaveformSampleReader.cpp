#include "Platform/Media/WaveformSampleReader.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace plat {

namespace waveform_sample_reader_detail {

struct WaveformFormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct WaveformCodecCloser
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct WaveformResamplerCloser
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct WaveformPacketCloser
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct WaveformFrameCloser
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

QString waveformAvErrorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

ErrorPtr waveformReaderError(qint64 code, const QString &message, const QString &path)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, message);
    userInfo.insert(kFilePathErrorKey, path);
    return Error::make(kPlatformErrorDomain, code, userInfo);
}

} // namespace waveform_sample_reader_detail

using namespace waveform_sample_reader_detail;

struct WaveformSampleReader::State
{
    QString path;
    std::unique_ptr<AVFormatContext, WaveformFormatCloser> format;
    std::unique_ptr<AVCodecContext, WaveformCodecCloser> codec;
    std::unique_ptr<SwrContext, WaveformResamplerCloser> resampler;
    std::unique_ptr<AVPacket, WaveformPacketCloser> packet;
    std::unique_ptr<AVFrame, WaveformFrameCloser> frame;
    int streamIndex = -1;
    int channels = 0;
    int rate = 0;
    int framesPerBuffer = 8192;
    Status status = Status::Unknown;
    ErrorPtr error;
    std::vector<std::int16_t> pending; // converted frames not yet delivered
    std::size_t pendingOffset = 0; // samples of `pending` already delivered
    bool demuxerDone = false;
    bool decoderDone = false;

    std::size_t pendingSamples() const { return pending.size() - pendingOffset; }

    void fail(const QString &message)
    {
        status = Status::Failed;
        error = waveformReaderError(kCannotDecodeTrack, message, path);
    }

    bool convert(const AVFrame *source)
    {
        const int capacity = swr_get_out_samples(resampler.get(), source ? source->nb_samples : 0);
        if (capacity <= 0)
            return true;
        const std::size_t before = pending.size();
        pending.resize(before + static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels));
        auto *out = reinterpret_cast<uint8_t *>(pending.data() + before);
        const int converted = swr_convert(resampler.get(), &out, capacity,
                                          source ? const_cast<const uint8_t **>(source->extended_data) : nullptr,
                                          source ? source->nb_samples : 0);
        if (converted < 0) {
            pending.resize(before);
            fail(plat::format("Cannot convert the sound of \"%@\": %@", path, waveformAvErrorText(converted)));
            return false;
        }
        pending.resize(before + static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels));
        return true;
    }

    bool drainDecoder()
    {
        for (;;) {
            const int status = avcodec_receive_frame(codec.get(), frame.get());
            if (status == AVERROR(EAGAIN))
                return true;
            if (status == AVERROR_EOF) {
                decoderDone = true;
                return convert(nullptr);
            }
            if (status < 0) {
                fail(plat::format("Cannot decode the sound of \"%@\": %@", path, waveformAvErrorText(status)));
                return false;
            }
            const bool converted = convert(frame.get());
            av_frame_unref(frame.get());
            if (!converted)
                return false;
        }
    }

    // Decodes until a whole buffer is pending or the track has ended.
    bool fill()
    {
        const std::size_t wanted = static_cast<std::size_t>(framesPerBuffer) * static_cast<std::size_t>(channels);
        while (pendingSamples() < wanted && !decoderDone) {
            if (!demuxerDone) {
                const int status = av_read_frame(format.get(), packet.get());
                if (status == AVERROR_EOF) {
                    demuxerDone = true;
                    avcodec_send_packet(codec.get(), nullptr);
                } else if (status < 0) {
                    fail(plat::format("Cannot read \"%@\": %@", path, waveformAvErrorText(status)));
                    return false;
                } else {
                    const bool ours = packet->stream_index == streamIndex;
                    const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
                    av_packet_unref(packet.get());
                    // A damaged packet is skipped; the decoder goes on with the next.
                    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                        fail(plat::format("Cannot decode the sound of \"%@\": %@", path, waveformAvErrorText(sent)));
                        return false;
                    }
                }
            }
            if (!drainDecoder())
                return false;
        }
        return true;
    }
};

WaveformSampleReader::WaveformSampleReader(std::unique_ptr<State> state)
    : m_state(std::move(state))
{}

WaveformSampleReader::~WaveformSampleReader() = default;

std::unique_ptr<WaveformSampleReader> WaveformSampleReader::readerForTrack(const QString &path, int trackID,
                                                                           ErrorPtr *error)
{
    auto state = std::make_unique<State>();
    state->path = path;
    AVFormatContext *raw = nullptr;
    int status = media_file::openLocalFile(&raw, path);
    if (status < 0) {
        fail(error,
             waveformReaderError(kCannotOpenTrack,
                                 plat::format("Cannot open \"%@\": %@", path, waveformAvErrorText(status)), path));
        return nullptr;
    }
    state->format.reset(raw);
    status = avformat_find_stream_info(raw, nullptr);
    if (status < 0 || trackID < 0 || static_cast<unsigned>(trackID) >= raw->nb_streams
        || raw->streams[trackID]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        fail(error,
             waveformReaderError(kCannotOpenTrack, plat::format("\"%@\" has no sound track %d", path, trackID), path));
        return nullptr;
    }
    AVStream *stream = raw->streams[trackID];
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    state->codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!state->codec || avcodec_parameters_to_context(state->codec.get(), stream->codecpar) < 0
        || avcodec_open2(state->codec.get(), decoder, nullptr) < 0) {
        fail(error,
             waveformReaderError(kCannotOpenTrack,
                                 plat::format("No decoder for the sound track %d of \"%@\"", trackID, path), path));
        return nullptr;
    }
    AVCodecContext *codec = state->codec.get();
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0) {
        const int channels = std::max(1, codec->ch_layout.nb_channels);
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout, channels);
    }
    state->channels = codec->ch_layout.nb_channels;
    state->rate = codec->sample_rate;
    SwrContext *resampler = nullptr;
    status = swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_S16, codec->sample_rate,
                                 &codec->ch_layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
    state->resampler.reset(resampler);
    if (status < 0 || state->rate <= 0 || swr_init(resampler) < 0) {
        fail(error,
             waveformReaderError(kCannotOpenTrack,
                                 plat::format("Cannot convert the sound track %d of \"%@\"", trackID, path), path));
        return nullptr;
    }
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    state->streamIndex = trackID;
    return std::unique_ptr<WaveformSampleReader>(new WaveformSampleReader(std::move(state)));
}

int WaveformSampleReader::sampleRate() const { return m_state->rate; }

int WaveformSampleReader::channelCount() const { return m_state->channels; }

void WaveformSampleReader::setFramesPerBuffer(int frames) { m_state->framesPerBuffer = std::max(1, frames); }

int WaveformSampleReader::framesPerBuffer() const { return m_state->framesPerBuffer; }

bool WaveformSampleReader::startReading()
{
    if (m_state->status != Status::Unknown)
        return false;
    m_state->status = Status::Reading;
    return true;
}

bool WaveformSampleReader::copyNextBuffer(std::vector<std::int16_t> &samples)
{
    samples.clear();
    State &state = *m_state;
    if (state.status != Status::Reading)
        return false;
    if (!state.fill())
        return false;
    const std::size_t wanted = static_cast<std::size_t>(state.framesPerBuffer)
                               * static_cast<std::size_t>(state.channels);
    const std::size_t count = std::min(wanted, state.pendingSamples());
    if (count == 0) {
        state.status = Status::Completed;
        return false;
    }
    const auto first = state.pending.begin() + static_cast<std::ptrdiff_t>(state.pendingOffset);
    samples.assign(first, first + static_cast<std::ptrdiff_t>(count));
    state.pendingOffset += count;
    if (state.pendingOffset > state.pending.size() / 2) {
        state.pending.erase(state.pending.begin(),
                            state.pending.begin() + static_cast<std::ptrdiff_t>(state.pendingOffset));
        state.pendingOffset = 0;
    }
    return true;
}

WaveformSampleReader::Status WaveformSampleReader::status() const { return m_state->status; }

ErrorPtr WaveformSampleReader::error() const { return m_state->error; }

} // namespace plat
