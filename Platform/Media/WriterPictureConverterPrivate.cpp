#include "Platform/Media/WriterPictureConverterPrivate.h"

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterSettings.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

ErrorPtr conversionError(const QString &message, qint64 code)
{
    return Error::make(kPlatformErrorDomain, code, message);
}

// The direct conversion of 32-bit B, G, R, x pictures into 8-bit 4:2:0 of
// the same size: what libswscale's bilinear conversion computes (luma per
// pixel; chroma from each pair of pixels across, then from four rows down
// weighted 1, 3, 3, 1 around the pair of rows it stands for, the edge rows
// repeated), in one pass over the picture with integer weights that keep
// every sample within one level of the exact formulas.
struct DirectWeights
{
    // Luma: (yr R + yg G + yb B + yOffset) >> 16.
    int yr = 0, yg = 0, yb = 0, yOffset = 0;
    // Chroma of a pair across, from the pair's sums: 1/2^12 steps; the four
    // rows' weights add up to 8, so a sample is (sum + cOffset) >> 16.
    int ur = 0, ug = 0, ub = 0, vr = 0, vg = 0, vb = 0, cOffset = 0;
};

DirectWeights directWeights(bool rec709, bool fullRange)
{
    const double kr = rec709 ? 0.2126 : 0.299;
    const double kb = rec709 ? 0.0722 : 0.114;
    const double lumaScale = fullRange ? 1.0 : 219.0 / 255.0;
    const double chromaScale = fullRange ? 1.0 : 224.0 / 255.0;
    const auto fixed = [](double v, int bits) { return int(std::lround(std::ldexp(v, bits))); };
    DirectWeights w;
    w.yr = fixed(kr * lumaScale, 16);
    w.yb = fixed(kb * lumaScale, 16);
    // The three add up to the whole scale, so white is exactly white.
    w.yg = fixed(lumaScale, 16) - w.yr - w.yb;
    w.yOffset = ((fullRange ? 0 : 16) << 16) + (1 << 15);
    // Cb = (B - Y') / (2 (1 - kb)), Cr = (R - Y') / (2 (1 - kr)); each
    // row's weights add up to zero, so grey has no colour.
    w.ub = fixed(0.5 * chromaScale, 12);
    w.ur = -fixed(0.5 * chromaScale * kr / (1 - kb), 12);
    w.ug = -w.ub - w.ur;
    w.vr = w.ub;
    w.vb = -fixed(0.5 * chromaScale * kb / (1 - kr), 12);
    w.vg = -w.vr - w.vb;
    w.cOffset = (128 << 16) + (1 << 15);
    return w;
}

// Below this many rows libswscale weighs the rows differently (its filter
// is longer than the picture), so smaller pictures go through it.
constexpr int kLeastDirectRows = 8;

// Luma of one row, and the chroma of its pairs before the rows are weighed.
[[gnu::always_inline]] inline void directRow(const std::uint8_t *source, int width, const DirectWeights &w,
                                             std::uint8_t *luma, int *cb, int *cr)
{
    for (int x = 0; x < width; ++x) {
        const int b = source[4 * x], g = source[4 * x + 1], r = source[4 * x + 2];
        luma[x] = std::uint8_t((w.yr * r + w.yg * g + w.yb * b + w.yOffset) >> 16);
    }
    for (int x = 0; x < width / 2; ++x) {
        const int b = source[8 * x] + source[8 * x + 4];
        const int g = source[8 * x + 1] + source[8 * x + 5];
        const int r = source[8 * x + 2] + source[8 * x + 6];
        cb[x] = w.ur * r + w.ug * g + w.ub * b;
        cr[x] = w.vr * r + w.vg * g + w.vb * b;
    }
}

[[gnu::always_inline]] inline void directChromaRow(const int *above, const int *first, const int *second,
                                                   const int *below, int width, int offset, std::uint8_t *out)
{
    for (int x = 0; x < width; ++x) {
        const int sum = above[x] + 3 * (first[x] + second[x]) + below[x];
        out[x] = std::uint8_t(std::clamp((sum + offset) >> 16, 0, 255));
    }
}

// rows: room for four rows' chroma before the rows are weighed (row & 3).
template <auto Row>
[[gnu::always_inline]] inline void directConvert(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                                 int height, const DirectWeights &w, std::uint8_t *const planes[3],
                                                 const int strides[3], int *rows)
{
    const int half = width / 2;
    int *cbRows[4], *crRows[4];
    for (int i = 0; i < 4; ++i) {
        cbRows[i] = rows + std::ptrdiff_t(2 * i) * half;
        crRows[i] = rows + std::ptrdiff_t(2 * i + 1) * half;
    }
    int ready = 0; // rows converted so far
    const auto convertUpTo = [&](int row) {
        for (; ready <= std::min(row, height - 1); ++ready)
            Row(source + ready * sourceStride, width, w, planes[0] + std::ptrdiff_t(ready) * strides[0],
                cbRows[ready & 3], crRows[ready & 3]);
    };
    for (int y = 0; y < height / 2; ++y) {
        convertUpTo(2 * y + 2);
        const int above = std::max(2 * y - 1, 0) & 3;
        const int below = std::min(2 * y + 2, height - 1) & 3;
        const int first = (2 * y) & 3;
        const int second = (2 * y + 1) & 3;
        directChromaRow(cbRows[above], cbRows[first], cbRows[second], cbRows[below], half, w.cOffset,
                        planes[1] + std::ptrdiff_t(y) * strides[1]);
        directChromaRow(crRows[above], crRows[first], crRows[second], crRows[below], half, w.cOffset,
                        planes[2] + std::ptrdiff_t(y) * strides[2]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Luma and pair chroma of one row, 32 pixels a step: each pixel's B and R
// as one pair of 16-bit lanes, G and the fourth byte as another, weighed by
// multiply-adds in the same integers as directRow (so the same samples). G's
// luma weight may not fit a signed 16-bit lane: it is weighed by the weight
// less 65536 and G added back after the shift, which is exact.
[[gnu::target("avx2")]] void directRowAvx2(const std::uint8_t *source, int width, const DirectWeights &w,
                                           std::uint8_t *luma, int *cb, int *cr)
{
    const auto pair = [](int low, int high) { return int((unsigned(high) << 16) | (unsigned(low) & 0xFFFFu)); };
    const int gLow = std::int16_t(w.yg);
    const bool gCarry = gLow != w.yg; // weighed by yg - 65536
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i yBr = _mm256_set1_epi32(pair(w.yb, w.yr)), yG = _mm256_set1_epi32(pair(gLow, 0)),
                  yOffset = _mm256_set1_epi32(w.yOffset);
    const __m256i uBr = _mm256_set1_epi32(pair(w.ub, w.ur)), uG = _mm256_set1_epi32(pair(w.ug, 0));
    const __m256i vBr = _mm256_set1_epi32(pair(w.vb, w.vr)), vG = _mm256_set1_epi32(pair(w.vg, 0));
    const __m256i packOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i pairOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i y[4], u[4], v[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 4 * (x + 8 * i)));
            const __m256i br = _mm256_and_si256(px, lowBytes); // B, R
            const __m256i gx = _mm256_srli_epi16(px, 8); // G, X
            __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br, yBr), _mm256_madd_epi16(gx, yG));
            sum = _mm256_srai_epi32(_mm256_add_epi32(sum, yOffset), 16);
            if (gCarry)
                sum = _mm256_add_epi32(sum, _mm256_and_si256(gx, lowHalf));
            y[i] = sum;
            // The pair's sums in the even 32-bit lanes.
            const __m256i brPair = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32));
            const __m256i gxPair = _mm256_add_epi16(gx, _mm256_srli_epi64(gx, 32));
            u[i] = _mm256_add_epi32(_mm256_madd_epi16(brPair, uBr), _mm256_madd_epi16(gxPair, uG));
            v[i] = _mm256_add_epi32(_mm256_madd_epi16(brPair, vBr), _mm256_madd_epi16(gxPair, vG));
        }
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma + x), _mm256_permutevar8x32_epi32(packed, packOrder));
        for (int i = 0; i < 4; i += 2) {
            const __m256i uu = _mm256_blend_epi32(u[i], _mm256_slli_epi64(u[i + 1], 32), 0xAA);
            const __m256i vv = _mm256_blend_epi32(v[i], _mm256_slli_epi64(v[i + 1], 32), 0xAA);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(cb + x / 2 + 4 * i),
                                _mm256_permutevar8x32_epi32(uu, pairOrder));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(cr + x / 2 + 4 * i),
                                _mm256_permutevar8x32_epi32(vv, pairOrder));
        }
    }
    directRow(source + 4 * x, width - x, w, luma + x, cb + x / 2, cr + x / 2);
}

[[gnu::target("avx2")]] void directConvertAvx2(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                               int height, const DirectWeights &w, std::uint8_t *const planes[3],
                                               const int strides[3], int *rows)
{
    directConvert<directRowAvx2>(source, sourceStride, width, height, w, planes, strides, rows);
}
#endif

void directConvertBaseline(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width, int height,
                           const DirectWeights &w, std::uint8_t *const planes[3], const int strides[3], int *rows)
{
    directConvert<directRow>(source, sourceStride, width, height, w, planes, strides, rows);
}

} // namespace

WriterPictureConverterPrivate::WriterPictureConverterPrivate(const Target &target)
    : m_target(target)
{}

WriterPictureConverterPrivate::~WriterPictureConverterPrivate()
{
    sws_freeContext(m_scaler);
    av_frame_free(&m_scratch);
}

int WriterPictureConverterPrivate::sourceFormatOf(std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kPixelFormat32BGRA: return AV_PIX_FMT_BGRA;
    // No encoder's format holds alpha, so the conversion never reads the
    // fourth byte: BGRX goes through swscale's faster BGRA input.
    case kPixelFormat32BGRX: return AV_PIX_FMT_BGRA;
    case kPixelFormat32ARGB: return AV_PIX_FMT_ARGB;
    case kPixelFormat422YpCbCr8: return AV_PIX_FMT_UYVY422;
    case kPixelFormat420YpCbCr8Planar: return AV_PIX_FMT_YUV420P;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
    }
}

QRect WriterPictureConverterPrivate::placeSource(const QSize &source, const QSize &output, const QString &scalingMode,
                                                 bool evenEdges)
{
    QRect rect(QPoint(0, 0), output);
    const double sx = double(output.width()) / source.width();
    const double sy = double(output.height()) / source.height();
    if (scalingMode == kVideoScalingModeResize)
        return rect;
    double scale = std::min(sx, sy);
    if (scalingMode == kVideoScalingModeResizeAspectFill)
        scale = std::max(sx, sy);
    else if (scalingMode == kVideoScalingModeFit)
        scale = std::min(scale, 1.0);
    int w = int(std::lround(source.width() * scale));
    int h = int(std::lround(source.height() * scale));
    if (evenEdges) {
        w &= ~1;
        h &= ~1;
    }
    w = std::max(w, 2);
    h = std::max(h, 2);
    int x = (output.width() - w) / 2;
    int y = (output.height() - h) / 2;
    if (evenEdges) {
        x &= ~1;
        y &= ~1;
    }
    return QRect(x, y, w, h);
}

bool WriterPictureConverterPrivate::convert(PixelBuffer &image, AVFrame *frame, ErrorPtr *error)
{
    const AVPixelFormat sourceFormat = AVPixelFormat(sourceFormatOf(image.pixelFormatType()));
    if (sourceFormat == AV_PIX_FMT_NONE) {
        if (error)
            *error = conversionError(QStringLiteral("The video sample has no picture of a supported pixel format"),
                                     AssetWriter::kUnsupportedOutputSettings);
        return false;
    }
    const AVPixelFormat targetFormat = AVPixelFormat(m_target.pixelFormat);
    const AVColorRange range = m_target.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(targetFormat);
    const QRect target = placeSource(QSize(image.width(), image.height()), QSize(m_target.width, m_target.height),
                                     m_target.scalingMode, desc->log2_chroma_w || desc->log2_chroma_h);
    if (target != QRect(0, 0, m_target.width, m_target.height)) {
        ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
        av_image_fill_black(frame->data, lines, targetFormat, range, m_target.width, m_target.height);
    }
    // Pixel addresses are handed out only while the buffer is locked.
    image.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    struct ImageUnlock
    {
        PixelBuffer &buffer;
        ~ImageUnlock() { buffer.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly); }
    } imageUnlock {image};
    if (target == QRect(0, 0, image.width(), image.height()) && image.height() >= kLeastDirectRows
        && sourceFormat == AV_PIX_FMT_BGRA
        && (targetFormat == AV_PIX_FMT_YUV420P || targetFormat == AV_PIX_FMT_YUVJ420P)) {
        // A screen picture of the movie's size: converted directly.
        if (m_directRows.empty())
            m_directRows.resize(std::size_t(4) * std::size_t(m_target.width));
#if defined(__x86_64__) || defined(__i386__)
        static const bool avx2 = __builtin_cpu_supports("avx2");
#else
        constexpr bool avx2 = false;
        constexpr auto directConvertAvx2 = directConvertBaseline;
#endif
        const DirectWeights weights = directWeights(m_target.rec709, m_target.fullRange);
        std::uint8_t *const planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
        const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
        (avx2 ? directConvertAvx2 : directConvertBaseline)(image.topRowOfPlane(0), image.rowStepOfPlane(0),
                                                           image.width(), image.height(), weights, planes, strides,
                                                           m_directRows.data());
        return true;
    }
    // The source may be larger than the frame when filling: crop it centred.
    const QRect visible = target.intersected(QRect(0, 0, m_target.width, m_target.height));
    // The scaler is made again only for another picture size or format.
    // (libswscale's own cache compares the format it was asked for with the
    // one it keeps, which for the full-range formats it renames, so it would
    // build a new scaler for every picture.)
    const Made made {image.width(), image.height(), int(sourceFormat), target.width(), target.height()};
    if (!m_scaler || !(made == m_made)) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(image.width(), image.height(), sourceFormat, target.width(), target.height(),
                                  targetFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler) {
            if (error)
                *error = conversionError(QStringLiteral("Cannot convert the picture for the encoder"),
                                         AssetWriter::kUnsupportedOutputSettings);
            return false;
        }
        m_made = made;
        const int *coefficients = sws_getCoefficients(m_target.rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        int *inverse = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, brightness = 0, contrast = 0,
            saturation = 0;
        sws_getColorspaceDetails(m_scaler, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        sws_setColorspaceDetails(m_scaler, coefficients, srcRange, coefficients, m_target.fullRange ? 1 : 0, brightness,
                                 contrast, saturation);
    }
    const std::uint8_t *sourcePlanes[4] = {};
    int sourceStrides[4] = {};
    for (int plane = 0; plane < image.planeCount(); ++plane) {
        sourcePlanes[plane] = image.topRowOfPlane(plane);
        sourceStrides[plane] = int(image.rowStepOfPlane(plane));
    }
    if (visible == target) {
        std::uint8_t *destination[4] = {};
        const int bytesPerSample = (desc->comp[0].depth + 7) / 8;
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
            const int shiftX = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_w;
            const int shiftY = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_h;
            destination[plane] = frame->data[plane] + std::ptrdiff_t(target.y() >> shiftY) * frame->linesize[plane]
                                 + std::ptrdiff_t(target.x() >> shiftX) * bytesPerSample;
        }
        sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, image.height(), destination, frame->linesize);
        return true;
    }
    // Fill mode: scale into a scratch frame of the whole target, then copy
    // the visible part. The scratch frame serves every picture of its size.
    if (m_scratch && (m_scratch->width != target.width() || m_scratch->height != target.height()))
        av_frame_free(&m_scratch);
    if (!m_scratch) {
        m_scratch = av_frame_alloc();
        if (m_scratch) {
            m_scratch->format = targetFormat;
            m_scratch->width = target.width();
            m_scratch->height = target.height();
        }
        if (!m_scratch || av_frame_get_buffer(m_scratch, 0) < 0) {
            av_frame_free(&m_scratch);
            if (error)
                *error = conversionError(QStringLiteral("Cannot allocate a frame: Cannot allocate memory"),
                                         AssetWriter::kAssetWriterError);
            return false;
        }
    }
    AVFrame *scratch = m_scratch;
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, image.height(), scratch->data, scratch->linesize);
    const int offsetX = (visible.x() - target.x()) & ~1;
    const int offsetY = (visible.y() - target.y()) & ~1;
    const int bytesPerSample = (desc->comp[0].depth + 7) / 8;
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int shiftX = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_w;
        const int shiftY = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_h;
        const int rows = AV_CEIL_RSHIFT(m_target.height, shiftY);
        const int bytes = AV_CEIL_RSHIFT(m_target.width, shiftX) * bytesPerSample;
        for (int row = 0; row < rows; ++row) {
            std::memcpy(frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane],
                        scratch->data[plane] + std::ptrdiff_t(row + (offsetY >> shiftY)) * scratch->linesize[plane]
                            + std::ptrdiff_t(offsetX >> shiftX) * bytesPerSample,
                        std::size_t(bytes));
        }
    }
    return true;
}

} // namespace plat
