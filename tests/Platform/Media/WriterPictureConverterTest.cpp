// The movie writer's picture conversion against the reference formulas:
// colour bars and gradients, screen-sized and odd-sized pictures, Rec. 709
// and 601, video and full range. Every sample is checked where the picture
// maps pixel for pixel; where it is scaled, the middle of each bar and the
// black bars beside the picture.
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaLibraryLog.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/WriterPictureConverterPrivate.h"

#include "tests/support/BottomFirstPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace plat;

namespace {

struct ConvRgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// White, yellow, cyan, green, magenta, red, blue, black: the extremes of
// every component.
constexpr std::array<ConvRgb, 8> kConvBars {{
    {255, 255, 255},
    {255, 255, 0},
    {0, 255, 255},
    {0, 255, 0},
    {255, 0, 255},
    {255, 0, 0},
    {0, 0, 255},
    {0, 0, 0},
}};

enum class ConvPicture { Bars, Gradient };

ConvRgb convSourcePixel(ConvPicture picture, int x, int y, int width, int height)
{
    if (picture == ConvPicture::Bars)
        return kConvBars[std::size_t(std::min(7, x * 8 / width))];
    return {x * 255 / (width - 1), y * 255 / (height - 1), (x + y) * 255 / (width + height - 2)};
}

// Y', Cb, Cr of an RGB colour (components 0 ... 255, fractions allowed) by
// the matrix's defining formulas, in 8-bit levels of the range.
std::array<double, 3> convReference(double r, double g, double b, bool rec709, bool fullRange)
{
    const double kr = rec709 ? 0.2126 : 0.299;
    const double kb = rec709 ? 0.0722 : 0.114;
    const double luma = (kr * r + (1 - kr - kb) * g + kb * b) / 255;
    const double pb = (b / 255 - luma) / (2 * (1 - kb));
    const double pr = (r / 255 - luma) / (2 * (1 - kr));
    if (fullRange)
        return {255 * luma, std::clamp(128 + 255 * pb, 0.0, 255.0), std::clamp(128 + 255 * pr, 0.0, 255.0)};
    return {16 + 219 * luma, 128 + 224 * pb, 128 + 224 * pr};
}

struct ConvCase
{
    const char *name;
    ConvPicture picture;
    int sourceWidth;
    int sourceHeight;
    int width; // the encoder's frame
    int height;
    bool rec709;
    bool fullRange;
    bool fill = false; // cropped to fill the frame, else fitted inside it
};

std::string convCaseName(const testing::TestParamInfo<ConvCase> &info) { return info.param.name; }

class WriterPictureConverterTest : public testing::TestWithParam<ConvCase>
{};

} // namespace

TEST_P(WriterPictureConverterTest, SamplesFollowTheReferenceFormulasWithinOneLevel)
{
    const ConvCase &c = GetParam();
    // The fourth byte holds what an X server may leave there.
    PixelBufferPtr source = PixelBuffer::create(c.sourceWidth, c.sourceHeight, kPixelFormat32BGRX);
    ASSERT_TRUE(source);
    source->lockBaseAddress();
    for (int y = 0; y < c.sourceHeight; ++y) {
        std::uint8_t *row = source->baseAddress() + std::size_t(y) * source->bytesPerRow();
        for (int x = 0; x < c.sourceWidth; ++x) {
            const ConvRgb rgb = convSourcePixel(c.picture, x, y, c.sourceWidth, c.sourceHeight);
            row[4 * x + 0] = std::uint8_t(rgb.b);
            row[4 * x + 1] = std::uint8_t(rgb.g);
            row[4 * x + 2] = std::uint8_t(rgb.r);
            row[4 * x + 3] = std::uint8_t((x * 37 + y * 11) & 0xFF);
        }
    }
    source->unlockBaseAddress();

    const AVPixelFormat format = c.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const QString mode = c.fill ? kVideoScalingModeResizeAspectFill : kVideoScalingModeResizeAspect;
    WriterPictureConverterPrivate converter({c.width, c.height, format, c.rec709, c.fullRange, mode});
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = c.width;
    frame->height = c.height;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    // Twice into the same frame: what the first conversion leaves must not
    // change the second.
    for (int pass = 0; pass < 2; ++pass) {
        ErrorPtr error;
        ASSERT_TRUE(converter.convert(*source, frame, &error)) << (error ? error->description().toStdString() : "");
    }

    const QRect placed = WriterPictureConverterPrivate::placeSource(QSize(c.sourceWidth, c.sourceHeight),
                                                                    QSize(c.width, c.height), mode, true);
    const bool pixelForPixel = placed.size() == QSize(c.sourceWidth, c.sourceHeight);
    int checked = 0;
    const auto expectSample = [&](int plane, int x, int y, double expected, const char *what) {
        const int got = frame->data[plane][std::ptrdiff_t(y) * frame->linesize[plane] + x];
        ++checked;
        if (std::abs(got - expected) > 1.0) {
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << got << ", the formula gives " << expected;
            return false;
        }
        return true;
    };
    // The source colour (mean of a block) behind a frame position, when
    // the block lies inside the picture.
    const auto sourceMean = [&](int left, int top, int size, double *rgb) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = 0;
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx) {
                const ConvRgb p = convSourcePixel(c.picture, left - placed.x() + dx, top - placed.y() + dy,
                                                  c.sourceWidth, c.sourceHeight);
                rgb[0] += p.r;
                rgb[1] += p.g;
                rgb[2] += p.b;
            }
        for (int i = 0; i < 3; ++i)
            rgb[i] /= size * size;
    };

    // Stops at the first sample off, so one fault does not print a million.
    const auto checkPixelForPixel = [&] {
        // Every luma sample; every chroma sample but the outermost ones,
        // where the filter meets the picture's edge.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                double rgb[3];
                sourceMean(x, y, 1, rgb);
                if (!expectSample(0, x, y, convReference(rgb[0], rgb[1], rgb[2], c.rec709, c.fullRange)[0], "Y"))
                    return;
            }
        for (int y = 1; y < c.height / 2 - 1; ++y)
            for (int x = 1; x < c.width / 2 - 1; ++x) {
                double rgb[3];
                sourceMean(2 * x, 2 * y, 2, rgb);
                const auto expected = convReference(rgb[0], rgb[1], rgb[2], c.rec709, c.fullRange);
                if (!expectSample(1, x, y, expected[1], "Cb") || !expectSample(2, x, y, expected[2], "Cr"))
                    return;
            }
    };
    const auto checkScaledBars = [&] {
        ASSERT_EQ(c.picture, ConvPicture::Bars);
        // The middle of each bar, scaled into the frame (a cropped picture
        // loses its outer bars).
        for (int bar = 0; bar < 8; ++bar) {
            const int x = placed.x() + (2 * bar + 1) * placed.width() / 16;
            const int y = placed.y() + placed.height() / 2;
            if (x < 0 || x >= c.width)
                continue;
            const ConvRgb rgb = kConvBars[std::size_t(bar)];
            const auto expected = convReference(rgb.r, rgb.g, rgb.b, c.rec709, c.fullRange);
            expectSample(0, x, y, expected[0], "Y");
            expectSample(1, x / 2, y / 2, expected[1], "Cb");
            expectSample(2, x / 2, y / 2, expected[2], "Cr");
        }
        // Black beside the picture.
        const std::array<QPoint, 2> beside {
            {{placed.x() / 2, c.height / 2}, {(placed.right() + 1 + c.width) / 2, c.height / 2}}};
        for (const QPoint &p : beside) {
            if (placed.contains(p) || p.x() < 0 || p.x() >= c.width)
                continue;
            expectSample(0, p.x(), p.y(), c.fullRange ? 0 : 16, "black Y");
            expectSample(1, p.x() / 2, p.y() / 2, 128, "black Cb");
            expectSample(2, p.x() / 2, p.y() / 2, 128, "black Cr");
        }
    };
    if (pixelForPixel)
        checkPixelForPixel();
    else
        checkScaledBars();
    EXPECT_GT(checked, 0);
    av_frame_free(&frame);
}

INSTANTIATE_TEST_SUITE_P(
    PicturesMatricesRanges, WriterPictureConverterTest,
    testing::Values(ConvCase {"ScreenBars709Video", ConvPicture::Bars, 1920, 1080, 1920, 1080, true, false},
                    ConvCase {"ScreenGradient709Video", ConvPicture::Gradient, 1920, 1080, 1920, 1080, true, false},
                    ConvCase {"ScreenBars601Full", ConvPicture::Bars, 1920, 1080, 1920, 1080, false, true},
                    ConvCase {"Gradient601Video", ConvPicture::Gradient, 640, 360, 640, 360, false, false},
                    ConvCase {"Gradient601Full", ConvPicture::Gradient, 640, 360, 640, 360, false, true},
                    ConvCase {"Gradient709Full", ConvPicture::Gradient, 640, 360, 640, 360, true, true},
                    ConvCase {"OddSizedBars709Video", ConvPicture::Bars, 101, 57, 102, 58, true, false},
                    ConvCase {"CroppedGradient709Video", ConvPicture::Gradient, 640, 360, 480, 360, true, false, true},
                    ConvCase {"CroppedScaledBars601Full", ConvPicture::Bars, 1920, 1080, 640, 480, false, true, true},
                    ConvCase {"OddSizedBars601Full", ConvPicture::Bars, 333, 187, 334, 188, false, true},
                    ConvCase {"LetterboxedBars601Full", ConvPicture::Bars, 640, 480, 640, 360, false, true},
                    ConvCase {"LetterboxedBars709Video", ConvPicture::Bars, 480, 480, 640, 360, true, false}),
    convCaseName);

namespace {

struct ConvLibraryCase
{
    const char *name;
    int width;
    int height;
    bool rec709;
    bool fullRange;
    bool fill = false; // cropped to fill the frame, else fitted inside it
};

std::string convLibraryCaseName(const testing::TestParamInfo<ConvLibraryCase> &info) { return info.param.name; }

class WriterPictureConverterLibraryTest : public testing::TestWithParam<ConvLibraryCase>
{};

} // namespace

// What the writer has always stored: libswscale's bilinear conversion with
// the track's matrix and range. Pictures of noise, hard edges across and
// down, and saturated colours, each sample within one level of it.
TEST_P(WriterPictureConverterLibraryTest, PicturesOfTheMoviesSizeConvertAsLibswscaleDoesWithinOneLevel)
{
    const ConvLibraryCase &c = GetParam();
    PixelBufferPtr source = PixelBuffer::create(c.width, c.height, kPixelFormat32BGRX);
    ASSERT_TRUE(source);
    source->lockBaseAddress();
    std::uint32_t noise = 12345;
    for (int y = 0; y < c.height; ++y) {
        std::uint8_t *row = source->baseAddress() + std::size_t(y) * source->bytesPerRow();
        for (int x = 0; x < c.width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int region = (x * 4 / c.width) + 4 * (y * 3 / c.height);
            std::uint8_t *p = row + 4 * x;
            switch (region % 4) {
            case 0: // noise
                p[0] = std::uint8_t(noise >> 24);
                p[1] = std::uint8_t(noise >> 16);
                p[2] = std::uint8_t(noise >> 8);
                break;
            case 1: // one-pixel lines down and across, saturated
                p[0] = (x % 3 == 0) ? 255 : 0;
                p[1] = (y % 2 == 0) ? 255 : 0;
                p[2] = ((x + y) % 5 == 0) ? 255 : 0;
                break;
            case 2: // text-like: black on white in small blocks
                p[0] = p[1] = p[2] = ((x / 3 + y / 5) % 2) ? 0 : 255;
                break;
            default: // smooth colour
                p[0] = std::uint8_t(x * 7 + y);
                p[1] = std::uint8_t(255 - y * 3);
                p[2] = std::uint8_t(x * y / 64);
                break;
            }
            p[3] = std::uint8_t(noise);
        }
    }
    source->unlockBaseAddress();

    const AVPixelFormat format = c.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const auto newFrame = [&] {
        AVFrame *frame = av_frame_alloc();
        frame->format = format;
        frame->width = c.width;
        frame->height = c.height;
        return av_frame_get_buffer(frame, 0) == 0 ? frame : nullptr;
    };
    AVFrame *ours = newFrame();
    AVFrame *reference = newFrame();
    ASSERT_TRUE(ours && reference);
    WriterPictureConverterPrivate converter(
        {c.width, c.height, format, c.rec709, c.fullRange, kVideoScalingModeResizeAspect});
    ErrorPtr error;
    ASSERT_TRUE(converter.convert(*source, ours, &error)) << (error ? error->description().toStdString() : "");

    SwsContext *scaler = sws_getContext(c.width, c.height, AV_PIX_FMT_BGRA, c.width, c.height, format, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(scaler);
    const int *coefficients = sws_getCoefficients(c.rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(scaler, coefficients, 0, coefficients, c.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    source->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *planes[4] = {source->baseAddress()};
    const int strides[4] = {int(source->bytesPerRow())};
    sws_scale(scaler, planes, strides, 0, c.height, reference->data, reference->linesize);
    source->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    sws_freeContext(scaler);

    int worst = 0;
    int where[3] = {};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? c.width / 2 : c.width;
        const int h = plane ? c.height / 2 : c.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = std::abs(int(ours->data[plane][y * ours->linesize[plane] + x])
                                       - int(reference->data[plane][y * reference->linesize[plane] + x]));
                if (d > worst) {
                    worst = d;
                    where[0] = plane;
                    where[1] = x;
                    where[2] = y;
                }
            }
    }
    EXPECT_LE(worst, 1) << "plane " << where[0] << " at (" << where[1] << ", " << where[2] << ")";
    av_frame_free(&ours);
    av_frame_free(&reference);
}

INSTANTIATE_TEST_SUITE_P(SizesMatricesRanges, WriterPictureConverterLibraryTest,
                         testing::Values(ConvLibraryCase {"Screen709Video", 1920, 1080, true, false},
                                         ConvLibraryCase {"Screen601Full", 1920, 1080, false, true},
                                         ConvLibraryCase {"Laptop709Full", 1366, 768, true, true},
                                         ConvLibraryCase {"Small709Full", 64, 36, true, true},
                                         ConvLibraryCase {"Small601Video", 66, 38, false, false},
                                         ConvLibraryCase {"Tiny709Video", 2, 2, true, false},
                                         ConvLibraryCase {"FewRows601Video", 8, 4, false, false},
                                         ConvLibraryCase {"EightRows709Video", 1920, 8, true, false},
                                         ConvLibraryCase {"Narrow601Full", 2, 8, false, true}),
                         convLibraryCaseName);

// libswscale's own cache of scalers never matches a full-range target (it
// keeps such formats under another name), and each scaler it makes again
// warns that the format is deprecated. A Motion-JPEG track's scaled
// pictures make one scaler, however many there are.
TEST(WriterPictureConverterScalerTest, ScaledFullRangePicturesShareOneScaler)
{
    std::atomic<int> warnings {0};
    MediaLibraryLog::setHandler([&](int, const QString &line) {
        if (line.contains(QStringLiteral("deprecated pixel format")))
            ++warnings;
    });
    PixelBufferPtr source = PixelBuffer::create(200, 50, kPixelFormat32BGRA);
    ASSERT_TRUE(source);
    WriterPictureConverterPrivate converter(
        {320, 240, AV_PIX_FMT_YUVJ420P, false, true, kVideoScalingModeResizeAspect});
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = 320;
    frame->height = 240;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(converter.convert(*source, frame, nullptr));
    MediaLibraryLog::setHandler({});
    av_frame_free(&frame);
    EXPECT_EQ(warnings.load(), 1) << "scalers made for five pictures";
}

// A picture stored bottom row first is written as the same picture stored
// top row first, byte for byte, on each of the conversion's roads: the
// direct one for a 'BGRA' picture of the movie's size, libswscale's for
// 'BGRX', and the scratch frame of a picture filling a frame of another
// shape. Every row of the picture differs.
TEST(WriterPictureConverterRowOrderTest, PicturesStoredBottomFirstAreWrittenRightWayUp)
{
    struct Case
    {
        const char *name;
        std::uint32_t format;
        int width, height;
        QString scalingMode;
    };
    const Case cases[] = {
        {"direct", kPixelFormat32BGRA, 64, 36, kVideoScalingModeResizeAspect},
        {"libswscale", kPixelFormat32BGRX, 64, 36, kVideoScalingModeResizeAspect},
        {"filled", kPixelFormat32BGRA, 48, 48, kVideoScalingModeResizeAspectFill},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferPtr topFirst = PixelBuffer::create(c.width, c.height, c.format);
        ASSERT_TRUE(topFirst);
        topFirst->lockBaseAddress();
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 4; ++x)
                topFirst->baseAddress()[std::size_t(y) * topFirst->bytesPerRow() + std::size_t(x)] = std::uint8_t(
                    7 * y + (x % 4) * 60 + x / 4);
        topFirst->unlockBaseAddress();
        const PixelBufferPtr bottomFirst = vktest::bottomFirstCopy(*topFirst);
        ASSERT_TRUE(bottomFirst);
        std::vector<std::uint8_t> written[2];
        for (const bool stored : {false, true}) {
            WriterPictureConverterPrivate converter({64, 36, AV_PIX_FMT_YUV420P, true, false, c.scalingMode});
            AVFrame *frame = av_frame_alloc();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 64;
            frame->height = 36;
            ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
            ErrorPtr error;
            ASSERT_TRUE(converter.convert(stored ? *bottomFirst : *topFirst, frame, &error))
                << (error ? error->description().toStdString() : "");
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane ? 18 : 36); ++y)
                    written[stored ? 1 : 0].insert(written[stored ? 1 : 0].end(),
                                                   frame->data[plane] + y * frame->linesize[plane],
                                                   frame->data[plane] + y * frame->linesize[plane] + (plane ? 32 : 64));
            av_frame_free(&frame);
        }
        EXPECT_EQ(written[1], written[0]);
        EXPECT_NE(written[0][0], written[0][64 * 35]) << "the top and bottom rows differ";
    }
}
