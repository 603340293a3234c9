#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/FFmpegPictureColoursPrivate.h"
#include "Platform/Media/FFmpegPointersPrivate.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace image_generator_detail {

using ImageGenFramePtr = ffmpeg::FramePtr;

ErrorPtr imageGeneratorError(qint64 code, const QString &message, const QString &path)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, message);
    userInfo.insert(kFilePathErrorKey, path);
    return Error::make(kPlatformErrorDomain, code, userInfo);
}

// The stream's display matrix as clockwise quarter turns (0 to 3).
int clockwiseQuarterTurns(const AVStream *stream)
{
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(counterClockwise))
        return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4);
}

} // namespace image_generator_detail

using namespace image_generator_detail;

struct ImageGenerator::Decoder
{
    QString path;
    ffmpeg::InputPtr format;
    ffmpeg::CodecPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::ScalerPtr scaler;
    AVStream *stream = nullptr;
    int streamIndex = -1;
    QSize maximumSize;
    MediaTime toleranceBefore = MediaTime::zero();
    MediaTime toleranceAfter = MediaTime::zero();
    bool appliesTransform = false;
    int rotationDegrees = 0; // clockwise, from the display matrix
    ImageGenFramePtr previous; // last frame that starts at or before the last time asked
    ImageGenFramePtr next; // decoded already, starts after the last time asked
    bool started = false;
    bool endOfStream = false;
    bool demuxerDone = false;
    std::int64_t decodedFrames = 0;
    std::int64_t seeks = 0;

    static std::int64_t startOf(const AVFrame *frame)
    {
        return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    }

    // The next decoded frame; null at the end of the stream or on a failure.
    ImageGenFramePtr decodeOne()
    {
        ImageGenFramePtr frame(av_frame_alloc());
        while (!endOfStream) {
            const int status = avcodec_receive_frame(codec.get(), frame.get());
            if (status == 0) {
                ++decodedFrames;
                return frame;
            }
            if (status == AVERROR_EOF || (status < 0 && status != AVERROR(EAGAIN))) {
                endOfStream = true;
                break;
            }
            if (demuxerDone) {
                endOfStream = true;
                break;
            }
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                demuxerDone = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
        return nullptr;
    }

    void seekTo(std::int64_t target)
    {
        av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        previous.reset();
        next.reset();
        endOfStream = false;
        demuxerDone = false;
        ++seeks;
    }

    // Seek only when the key frame before the target lies past what has been
    // decoded (or when going back); otherwise decode forward.
    bool needsSeek(std::int64_t target) const
    {
        if (!started || !previous)
            return true;
        const std::int64_t decodedUpTo = startOf(previous.get());
        if (target < decodedUpTo)
            return true;
        const int keyIndex = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry *key = keyIndex >= 0 ? avformat_index_get_entry(stream, keyIndex) : nullptr;
        return key && key->timestamp > decodedUpTo;
    }

    const AVFrame *frameAt(std::int64_t target)
    {
        if (needsSeek(target))
            seekTo(target);
        started = true;
        for (;;) {
            ImageGenFramePtr candidate = next ? std::move(next) : decodeOne();
            if (!candidate)
                break;
            if (startOf(candidate.get()) <= target) {
                previous = std::move(candidate);
                continue;
            }
            next = std::move(candidate);
            break;
        }
        return previous ? previous.get() : next.get();
    }

    QSize outputSize(int width, int height) const
    {
        if (maximumSize.isEmpty() || (width <= maximumSize.width() && height <= maximumSize.height()))
            return QSize(width, height);
        const double scale = std::min(double(maximumSize.width()) / width, double(maximumSize.height()) / height);
        return QSize(std::max(1, int(width * scale + 0.5)), std::max(1, int(height * scale + 0.5)));
    }

    int appliedRotation() const { return appliesTransform ? rotationDegrees : 0; }

    PixelBufferPtr convert(const AVFrame *frame, ErrorPtr *error)
    {
        const bool quarterTurn = appliedRotation() == 90 || appliedRotation() == 270;
        const QSize upright = quarterTurn ? outputSize(frame->height, frame->width)
                                          : outputSize(frame->width, frame->height);
        const QSize size = quarterTurn ? upright.transposed() : upright;
        PixelBufferPtr buffer = PixelBuffer::create(size.width(), size.height(), kPixelFormat32BGRA, {}, error);
        if (!buffer)
            return nullptr;
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), size.width(), size.height(),
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler) {
            fail(error, imageGeneratorError(kNoFrame, plat::format("Cannot scale a picture of \"%@\"", path), path));
            return nullptr;
        }
        // Turned into RGB as the movie's reader and player turn it.
        ffmpeg::PictureColours::of(*frame, codec.get()).applyToRGBScaler(scaler.get(), frame->format);
        buffer->lockBaseAddress();
        uint8_t *planes[4] = {buffer->baseAddress(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(buffer->bytesPerRow()), 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        buffer->unlockBaseAddress();
        return appliedRotation() ? rotated(*buffer, appliedRotation(), error) : buffer;
    }

    // The picture turned clockwise by 90, 180 or 270 degrees.
    static PixelBufferPtr rotated(PixelBuffer &source, int degrees, ErrorPtr *error)
    {
        const int w = source.width();
        const int h = source.height();
        const bool quarterTurn = degrees != 180;
        PixelBufferPtr turned = PixelBuffer::create(quarterTurn ? h : w, quarterTurn ? w : h, kPixelFormat32BGRA, {},
                                                    error);
        if (!turned)
            return nullptr;
        source.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        turned->lockBaseAddress();
        const std::size_t sourceRow = source.bytesPerRow();
        const std::size_t targetRow = turned->bytesPerRow();
        const uint8_t *from = source.baseAddress();
        uint8_t *to = turned->baseAddress();
        for (int y = 0; y < h; ++y) {
            const uint32_t *row = reinterpret_cast<const uint32_t *>(from + y * sourceRow);
            for (int x = 0; x < w; ++x) {
                int tx = x;
                int ty = y;
                if (degrees == 90) { // (x, y) -> (h-1-y, x)
                    tx = h - 1 - y;
                    ty = x;
                } else if (degrees == 180) {
                    tx = w - 1 - x;
                    ty = h - 1 - y;
                } else { // 270: (x, y) -> (y, w-1-x)
                    tx = y;
                    ty = w - 1 - x;
                }
                std::memcpy(to + ty * targetRow + tx * 4u, &row[x], 4);
            }
        }
        turned->unlockBaseAddress();
        source.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        return turned;
    }

    // The frame shown at the target, or the next one when it starts within
    // the tolerance after the target and is nearer to it or the shown one
    // started before the tolerance before the target.
    const AVFrame *pickWithinTolerance(std::int64_t target, const AVFrame *shown) const
    {
        if (!shown || shown != previous.get() || !next || !toleranceAfter.isNumeric()
            || toleranceAfter.seconds() <= 0.0)
            return shown;
        const std::int64_t after = av_rescale_q_rnd(toleranceAfter.value(), AVRational {1, toleranceAfter.timescale()},
                                                    stream->time_base, AV_ROUND_DOWN);
        const std::int64_t before = av_rescale_q_rnd(
            toleranceBefore.value(), AVRational {1, toleranceBefore.timescale()}, stream->time_base, AV_ROUND_DOWN);
        const std::int64_t nextStart = startOf(next.get());
        const std::int64_t shownStart = startOf(shown);
        const bool nextWithin = nextStart - target <= after;
        const bool shownWithin = target - shownStart <= before;
        if (nextWithin && (!shownWithin || nextStart - target < target - shownStart))
            return next.get();
        return shown;
    }

    PixelBufferPtr imageAt(const MediaTime &time, MediaTime *actual, ErrorPtr *error)
    {
        const MediaTime numeric = time.isNumeric() ? time : MediaTime::zero();
        const std::int64_t target = av_rescale_q_rnd(numeric.value(), AVRational {1, numeric.timescale()},
                                                     stream->time_base, AV_ROUND_DOWN);
        const AVFrame *frame = pickWithinTolerance(target, frameAt(target));
        if (!frame) {
            fail(error, imageGeneratorError(
                            kNoFrame, plat::format("No picture of \"%@\" at %f s", path, numeric.seconds()), path));
            return nullptr;
        }
        if (actual)
            *actual = MediaTime::make(startOf(frame) * stream->time_base.num, stream->time_base.den);
        return convert(frame, error);
    }
};

ImageGenerator::ImageGenerator(std::unique_ptr<Decoder> decoder)
    : m_decoder(std::move(decoder))
{}

ImageGenerator::~ImageGenerator()
{
    cancelAllImageGeneration();
    waitUntilDone();
}

std::unique_ptr<ImageGenerator> ImageGenerator::generatorForTrack(const QString &path, int trackID, ErrorPtr *error)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->path = path;
    AVFormatContext *raw = nullptr;
    const int status = media_file::openLocalFile(&raw, path);
    const auto refuse = [&](const QString &message) {
        fail(error, imageGeneratorError(kCannotOpenMovie, message, path));
        return nullptr;
    };
    if (status < 0)
        return refuse(plat::format("Cannot open \"%@\"", path));
    decoder->format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0 || trackID < 0 || static_cast<unsigned>(trackID) >= raw->nb_streams
        || raw->streams[trackID]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return refuse(plat::format("\"%@\" has no picture track %d", path, trackID));
    decoder->stream = raw->streams[trackID];
    decoder->streamIndex = trackID;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodec *codec = avcodec_find_decoder(decoder->stream->codecpar->codec_id);
    decoder->codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (decoder->codec) {
        // Frame and slice threads as many as the machine has.
        decoder->codec->thread_count = 0;
        decoder->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (!decoder->codec || avcodec_parameters_to_context(decoder->codec.get(), decoder->stream->codecpar) < 0
        || avcodec_open2(decoder->codec.get(), codec, nullptr) < 0)
        return refuse(plat::format("No decoder for the picture track %d of \"%@\"", trackID, path));
    decoder->packet.reset(av_packet_alloc());
    decoder->rotationDegrees = clockwiseQuarterTurns(decoder->stream) * 90;
    return std::unique_ptr<ImageGenerator>(new ImageGenerator(std::move(decoder)));
}

void ImageGenerator::setMaximumSize(const QSize &size)
{
    waitUntilDone();
    m_decoder->maximumSize = size;
}

QSize ImageGenerator::maximumSize() const { return m_decoder->maximumSize; }

namespace {

MediaTime notNegative(const MediaTime &tolerance)
{
    return tolerance.isNumeric() && tolerance.seconds() > 0.0 ? tolerance : MediaTime::zero();
}

} // namespace

void ImageGenerator::setRequestedTimeToleranceBefore(const MediaTime &tolerance)
{
    waitUntilDone();
    m_decoder->toleranceBefore = notNegative(tolerance);
}

void ImageGenerator::setRequestedTimeToleranceAfter(const MediaTime &tolerance)
{
    waitUntilDone();
    m_decoder->toleranceAfter = notNegative(tolerance);
}

MediaTime ImageGenerator::requestedTimeToleranceBefore() const { return m_decoder->toleranceBefore; }

MediaTime ImageGenerator::requestedTimeToleranceAfter() const { return m_decoder->toleranceAfter; }

void ImageGenerator::setAppliesPreferredTrackTransform(bool applies)
{
    waitUntilDone();
    m_decoder->appliesTransform = applies;
}

bool ImageGenerator::appliesPreferredTrackTransform() const { return m_decoder->appliesTransform; }

int ImageGenerator::preferredRotationDegrees() const { return m_decoder->rotationDegrees; }

PixelBufferPtr ImageGenerator::copyImageAtTime(const MediaTime &time, MediaTime *actualTime, ErrorPtr *error)
{
    waitUntilDone();
    return m_decoder->imageAt(time, actualTime, error);
}

void ImageGenerator::generateImagesAsynchronouslyForTimes(std::vector<MediaTime> times, Handler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_worker.joinable())
        m_worker.join();
    std::sort(times.begin(), times.end());
    // Taken now, so a cancellation right after this call (before the worker
    // runs) still cancels the batch.
    const std::uint64_t generation = m_cancelGeneration.load();
    m_worker = std::thread([this, generation, times = std::move(times), handler = std::move(handler)]() mutable {
        runBatch(generation, std::move(times), handler);
    });
}

void ImageGenerator::runBatch(std::uint64_t generation, std::vector<MediaTime> times, const Handler &handler)
{
    for (const MediaTime &time : times) {
        if (m_cancelGeneration.load() != generation) {
            handler(time, nullptr, MediaTime::invalid(), Result::Cancelled, nullptr);
            continue;
        }
        MediaTime actual = MediaTime::invalid();
        ErrorPtr error;
        const PixelBufferPtr image = m_decoder->imageAt(time, &actual, &error);
        handler(time, image, actual, image ? Result::Succeeded : Result::Failed, error);
    }
}

void ImageGenerator::cancelAllImageGeneration() { m_cancelGeneration.fetch_add(1); }

void ImageGenerator::waitUntilDone()
{
    std::lock_guard lock(m_mutex);
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

std::int64_t ImageGenerator::decodedFrameCount() const { return m_decoder->decodedFrames; }

std::int64_t ImageGenerator::seekCount() const { return m_decoder->seeks; }

} // namespace plat
