// Pictures whose fourth byte means nothing ('BGRX', as the screen grabs them)
// go into the movie writer as they are: the decoded movie shows their colours,
// and the fourth byte never reaches the picture.
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/MediaWriterSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

using namespace plat;

namespace {

constexpr int kBgrxMovieSize = 64;

// Four flat quarters (B, G, R): red, green, blue, light grey.
constexpr std::array<std::array<std::uint8_t, 3>, 4> kBgrxQuarterColours {{
    {{0, 0, 255}},
    {{0, 255, 0}},
    {{255, 0, 0}},
    {{200, 200, 200}},
}};

int bgrxQuarterOf(int x, int y) { return (y < kBgrxMovieSize / 2 ? 0 : 2) + (x < kBgrxMovieSize / 2 ? 0 : 1); }

// The quarters in `format`; the fourth byte of each pixel comes from `fourth`.
PixelBufferPtr bgrxQuartersPicture(std::uint32_t format, std::uint8_t (*fourth)(int x, int y))
{
    PixelBufferPtr buffer = PixelBuffer::create(kBgrxMovieSize, kBgrxMovieSize, format);
    buffer->lockBaseAddress();
    for (int y = 0; y < kBgrxMovieSize; ++y) {
        std::uint8_t *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < kBgrxMovieSize; ++x) {
            const auto &colour = kBgrxQuarterColours[std::size_t(bgrxQuarterOf(x, y))];
            std::copy(colour.begin(), colour.end(), row + 4 * x);
            row[4 * x + 3] = fourth(x, y);
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

bool bgrxWriteMovie(const QString &path, const PixelBufferPtr &picture, QString *failure)
{
    auto writer = AssetWriter::assetWriterWithPath(path, kFileTypeQuickTimeMovie);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(
        FormatDescription::MediaType::Video,
        {{kVideoCodecKey, kVideoCodecH264}, {kVideoWidthKey, kBgrxMovieSize}, {kVideoHeightKey, kBgrxMovieSize}});
    writer->addInput(video);
    if (!writer->startWriting()) {
        *failure = QStringLiteral("the writer did not start");
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        ErrorPtr error;
        if (!video->appendSampleBuffer(syntheticmedia::videoSample(picture, i / 30.0, 1 / 30.0), &error)) {
            *failure = error ? error->description() : QStringLiteral("a frame was refused");
            return false;
        }
    }
    if (!vktest::finishWriterAndWait(writer, std::chrono::seconds(60))) {
        *failure = QStringLiteral("the writer did not finish");
        return false;
    }
    if (writer->status() != AssetWriterStatus::Completed) {
        *failure = writer->error() ? writer->error()->description() : QStringLiteral("the movie failed");
        return false;
    }
    return true;
}

// The first picture of the movie as packed B, G, R bytes; empty on failure.
std::vector<std::uint8_t> bgrxDecodeFirstPicture(const QString &path)
{
    std::vector<std::uint8_t> pixels;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return pixels;
    avformat_find_stream_info(format, nullptr);
    const AVCodec *codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[0]->codecpar);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool decoded = false;
    if (avcodec_open2(decoder, codec, nullptr) == 0) {
        while (!decoded && av_read_frame(format, packet) >= 0) {
            avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            decoded = avcodec_receive_frame(decoder, frame) == 0;
        }
        if (!decoded) {
            avcodec_send_packet(decoder, nullptr);
            decoded = avcodec_receive_frame(decoder, frame) == 0;
        }
    }
    if (decoded && frame->width == kBgrxMovieSize && frame->height == kBgrxMovieSize) {
        SwsContext *toBgr = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        pixels.resize(std::size_t(frame->width) * std::size_t(frame->height) * 3);
        std::uint8_t *target[4] = {pixels.data()};
        const int targetStrides[4] = {frame->width * 3};
        sws_scale(toBgr, frame->data, frame->linesize, 0, frame->height, target, targetStrides);
        sws_freeContext(toBgr);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return pixels;
}

} // namespace

TEST(AssetWriterPixelFormatTest, BgrxPicturesAreEncodedWithTheirColoursAndNoAlpha)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The fourth byte as an X server may leave it: anything, changing.
    const PixelBufferPtr bgrx = bgrxQuartersPicture(
        kPixelFormat32BGRX, [](int x, int y) { return std::uint8_t((x * 37 + y * 11) & 0xFF); });
    const PixelBufferPtr opaque = bgrxQuartersPicture(kPixelFormat32BGRA, [](int, int) { return std::uint8_t(255); });
    QString failure;
    const QString bgrxPath = dir.filePath(QStringLiteral("bgrx.mov"));
    const QString opaquePath = dir.filePath(QStringLiteral("opaque.mov"));
    ASSERT_TRUE(bgrxWriteMovie(bgrxPath, bgrx, &failure)) << failure.toStdString();
    ASSERT_TRUE(bgrxWriteMovie(opaquePath, opaque, &failure)) << failure.toStdString();

    const std::vector<std::uint8_t> fromBgrx = bgrxDecodeFirstPicture(bgrxPath);
    const std::vector<std::uint8_t> fromOpaque = bgrxDecodeFirstPicture(opaquePath);
    ASSERT_FALSE(fromBgrx.empty());
    ASSERT_FALSE(fromOpaque.empty());
    // Each quarter's middle shows its colour within H.264's rounding.
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x = (quarter % 2) * kBgrxMovieSize / 2 + kBgrxMovieSize / 4;
        const int y = (quarter / 2) * kBgrxMovieSize / 2 + kBgrxMovieSize / 4;
        const std::uint8_t *got = fromBgrx.data() + (std::size_t(y) * kBgrxMovieSize + std::size_t(x)) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(got[c]), int(kBgrxQuarterColours[std::size_t(quarter)][std::size_t(c)]), 10)
                << "quarter " << quarter << " channel " << c;
    }
    // The fourth byte changes nothing: the movie equals the opaque one.
    EXPECT_TRUE(fromBgrx == fromOpaque);
}
