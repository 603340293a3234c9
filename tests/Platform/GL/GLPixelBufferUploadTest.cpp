// Pixel buffers of every format a buffer can have, uploaded to textures
// through the one road and read back as BGRA on Mesa.
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBufferUpload.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/GLYCbCrConverter.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/Platform/GL/SampledTexture.h"
#include "tests/support/BottomFirstPicture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <vector>

namespace {

constexpr int kUploadWidth = 5; // odd: chroma planes and pairs round up
constexpr int kUploadHeight = 3;

int uploadLuma(int x, int y) { return 40 + 30 * x + 10 * y; }
int uploadCb(int x, int) { return 90 + 40 * (x / 2); }
int uploadCr(int x, int y) { return 200 - 20 * (x / 2) - 50 * (y / 2); }

// Video-range conversion of one pixel, as the shaders do it.
std::array<int, 3> uploadReferenceRgb(int y, int cb, int cr, bool rec709)
{
    const double luma = (y - 16.0) / 219.0;
    const double b = (cb - 128.0) / 224.0;
    const double r = (cr - 128.0) / 224.0;
    const double rgb[3] = {rec709 ? luma + 1.5748 * r : luma + 1.402 * r,
                           rec709 ? luma - 0.187324 * b - 0.468124 * r : luma - 0.344136 * b - 0.714136 * r,
                           rec709 ? luma + 1.8556 * b : luma + 1.772 * b};
    std::array<int, 3> out {};
    for (int i = 0; i < 3; ++i)
        out[std::size_t(i)] = int(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255.0));
    return out;
}

std::array<int, 3> expectedRgb(int x, int y, bool rec709)
{
    return uploadReferenceRgb(uploadLuma(x, y), uploadCb(x, y), uploadCr(x, y), rec709);
}

// The test picture in the given format (rows padded by the buffer).
plat::PixelBufferPtr uploadPicture(std::uint32_t format)
{
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(kUploadWidth, kUploadHeight, format);
    if (!buffer || !buffer->lockBaseAddress())
        return nullptr;
    for (int y = 0; y < kUploadHeight; ++y) {
        for (int x = 0; x < kUploadWidth; ++x) {
            const int luma = uploadLuma(x, y);
            if (format == plat::kPixelFormat32BGRA || format == plat::kPixelFormat32BGRX
                || format == plat::kPixelFormat32ARGB) {
                const std::array<int, 3> rgb = expectedRgb(x, y, false);
                std::uint8_t *p = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
                // BGRX: a fourth byte that is anything but opaque.
                const std::uint8_t fourth = format == plat::kPixelFormat32BGRX ? std::uint8_t((x * 5 + y) % 200) : 255;
                const std::uint8_t bgra[4] = {std::uint8_t(rgb[2]), std::uint8_t(rgb[1]), std::uint8_t(rgb[0]), fourth};
                const std::uint8_t argb[4] = {255, std::uint8_t(rgb[0]), std::uint8_t(rgb[1]), std::uint8_t(rgb[2])};
                std::copy_n(format == plat::kPixelFormat32ARGB ? argb : bgra, 4, p);
            } else if (format == plat::kPixelFormat422YpCbCr8) {
                std::uint8_t *pair = buffer->baseAddress() + y * buffer->bytesPerRow() + (x / 2) * 4;
                pair[0] = std::uint8_t(uploadCb(x, y));
                pair[2] = std::uint8_t(uploadCr(x, y));
                pair[x % 2 == 0 ? 1 : 3] = std::uint8_t(luma);
                if (x == kUploadWidth - 1)
                    pair[3] = std::uint8_t(luma);
            } else {
                buffer->baseAddressOfPlane(0)[y * buffer->bytesPerRowOfPlane(0) + x] = std::uint8_t(luma);
                if (x % 2 != 0 || y % 2 != 0)
                    continue;
                const std::size_t cx = std::size_t(x / 2);
                const std::size_t cy = std::size_t(y / 2);
                if (format == plat::kPixelFormat420YpCbCr8Planar) {
                    buffer->baseAddressOfPlane(1)[cy * buffer->bytesPerRowOfPlane(1) + cx] = std::uint8_t(
                        uploadCb(x, y));
                    buffer->baseAddressOfPlane(2)[cy * buffer->bytesPerRowOfPlane(2) + cx] = std::uint8_t(
                        uploadCr(x, y));
                } else {
                    std::uint8_t *c = buffer->baseAddressOfPlane(1) + cy * buffer->bytesPerRowOfPlane(1) + 2 * cx;
                    c[0] = std::uint8_t(uploadCb(x, y));
                    c[1] = std::uint8_t(uploadCr(x, y));
                }
            }
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

struct GLPixelBufferUploadTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        context = plat::GLContext::create(nullptr);
        ASSERT_TRUE(context);
        upload = plat::GLPixelBufferUpload::forContext(context);
        ASSERT_TRUE(upload);
    }

    // The texture's pixels as BGRA bytes.
    std::vector<std::uint8_t> readBack(GLuint texture, int width = kUploadWidth, int height = kUploadHeight)
    {
        std::vector<std::uint8_t> bgra(std::size_t(width * height * 4));
        plat::GLContextLock lock(context);
        plat::ErrorPtr error;
        EXPECT_TRUE(plat::GLTextureTransfer::download(lock.gl(), texture, width, height, plat::kPixelFormat32BGRA,
                                                      bgra.data(), std::size_t(width) * 4, &error))
            << (error ? error->description().toStdString() : "");
        return bgra;
    }

    // A 2D texture's texels as BGRA bytes, its row 0 first.
    std::vector<std::uint8_t> texels2D(GLuint texture)
    {
        std::vector<std::uint8_t> bgra(std::size_t(kUploadWidth * kUploadHeight * 4));
        plat::GLContextLock lock(context);
        const plat::GLFunctions &gl = lock.gl();
        gl.BindTexture(GL_TEXTURE_2D, texture);
        GLint width = 0;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, kUploadWidth);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
        gl.BindTexture(GL_TEXTURE_2D, 0);
        return bgra;
    }

    // Each texel's alpha as a draw samples it.
    std::vector<std::uint8_t> sampledAlpha(GLuint texture)
    {
        plat::GLContextLock lock(context);
        const std::vector<unsigned char> rgba = vktest::sampleRectangleTexture(lock.gl(), texture, kUploadWidth,
                                                                               kUploadHeight);
        std::vector<std::uint8_t> alpha;
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            alpha.push_back(rgba[i]);
        return alpha;
    }

    plat::GLContextPtr context;
    std::shared_ptr<plat::GLPixelBufferUpload> upload;
};

} // namespace

TEST_F(GLPixelBufferUploadTest, EveryPixelFormatComesBackAsItsRgbPicture)
{
    struct Case
    {
        std::uint32_t format;
        bool rec709;
        int tolerance;
    };
    const Case cases[] = {
        {plat::kPixelFormat32BGRA, false, 0},
        {plat::kPixelFormat32BGRX, false, 0},
        {plat::kPixelFormat32ARGB, false, 0},
        {plat::kPixelFormat422YpCbCr8, false, 2},
        {plat::kPixelFormat420YpCbCr8Planar, false, 2},
        {plat::kPixelFormat420YpCbCr8BiPlanarVideoRange, false, 2},
        {plat::kPixelFormat420YpCbCr8BiPlanarVideoRange, true, 2},
        {plat::kPixelFormat422YpCbCr8, true, 2},
    };
    for (const Case &c : cases) {
        const std::string name = plat::PixelBuffer::pixelFormatName(c.format).toStdString()
                                 + (c.rec709 ? " (Rec. 709)" : "");
        SCOPED_TRACE(name);
        EXPECT_TRUE(plat::GLPixelBufferUpload::isSupportedPixelFormat(c.format));
        plat::PixelBufferPtr picture = uploadPicture(c.format);
        ASSERT_TRUE(picture);
        if (c.rec709)
            picture->setAttachment(plat::kPixelBufferYCbCrMatrixKey, plat::kColorTagITU_R_709_2,
                                   plat::PixelBuffer::AttachmentMode::ShouldPropagate);
        plat::ErrorPtr error;
        const GLuint texture = upload->createTexture(*picture, &error);
        ASSERT_NE(texture, 0u) << (error ? error->description().toStdString() : "");
        EXPECT_TRUE(upload->isTexture(texture));
        EXPECT_FALSE(picture->isLocked()) << "the upload gives the base address back";
        const std::vector<std::uint8_t> bgra = readBack(texture);
        // Opaque as drawn ('BGRX' keeps its fourth byte and samples alpha as 1).
        const std::vector<std::uint8_t> alpha = sampledAlpha(texture);
        ASSERT_EQ(alpha.size(), std::size_t(kUploadWidth * kUploadHeight));
        for (int y = 0; y < kUploadHeight; ++y) {
            for (int x = 0; x < kUploadWidth; ++x) {
                const std::array<int, 3> rgb = expectedRgb(x, y, c.rec709);
                const std::uint8_t *got = bgra.data() + (y * kUploadWidth + x) * 4;
                EXPECT_NEAR(got[2], rgb[0], c.tolerance) << "red at " << x << "," << y;
                EXPECT_NEAR(got[1], rgb[1], c.tolerance) << "green at " << x << "," << y;
                EXPECT_NEAR(got[0], rgb[2], c.tolerance) << "blue at " << x << "," << y;
                EXPECT_EQ(alpha[std::size_t(y * kUploadWidth + x)], 255) << "alpha at " << x << "," << y;
            }
        }
        upload->deleteTexture(texture);
        EXPECT_FALSE(upload->isTexture(texture));
    }
}

// The upload takes the context's lock itself, so any thread may use it, and
// one context has one upload.
TEST_F(GLPixelBufferUploadTest, OneUploadPerContextUsableFromAnyThread)
{
    EXPECT_EQ(plat::GLPixelBufferUpload::forContext(context), upload);
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::GLPixelBufferUpload::forContext(nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLPixelBufferUpload::kNoContext);

    plat::PixelBufferPtr picture = uploadPicture(plat::kPixelFormat420YpCbCr8Planar);
    ASSERT_TRUE(picture);
    std::future<GLuint> worker = std::async(std::launch::async, [&] { return upload->createTexture(*picture); });
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const GLuint texture = worker.get();
    ASSERT_NE(texture, 0u);
    const std::vector<std::uint8_t> bgra = readBack(texture);
    const std::array<int, 3> rgb = expectedRgb(4, 2, false);
    const std::uint8_t *last = bgra.data() + (2 * kUploadWidth + 4) * 4;
    EXPECT_NEAR(last[2], rgb[0], 2);
    EXPECT_NEAR(last[1], rgb[1], 2);
    EXPECT_NEAR(last[0], rgb[2], 2);
    upload->deleteTexture(texture);
}

// On a renderer whose shaders run on the CPU, '2vuy' is converted on the CPU
// before the upload: its pixels stay within one level of the conversion
// shader's and of the exact formulas, for every Y' (the foot- and headroom
// too, where clamping decides) and a spread of Cb and Cr, in a picture of an
// odd width whose rows are padded, with either matrix.
TEST_F(GLPixelBufferUploadTest, PackedYCbCrKeepsTheConversionShadersPixels)
{
    constexpr int width = 257, height = 36;
    const auto cbAt = [](int pair, int y) { return (pair * 7 + y * 29) % 256; };
    const auto crAt = [](int pair, int y) { return (pair * 13 + y * 71 + 5) % 256; };
    const auto lumaAt = [](int x, int y) { return (x + y * 17) % 256; };
    for (const bool rec709 : {false, true}) {
        SCOPED_TRACE(rec709 ? "Rec. 709" : "Rec. 601");
        plat::PixelBufferPtr picture = plat::PixelBuffer::create(width, height, plat::kPixelFormat422YpCbCr8);
        ASSERT_TRUE(picture && picture->lockBaseAddress());
        ASSERT_GT(picture->bytesPerRow(), std::size_t((width + 1) / 2 * 4)) << "rows are padded";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; x += 2) {
                std::uint8_t *pair = picture->baseAddress() + y * picture->bytesPerRow() + x * 2;
                pair[0] = std::uint8_t(cbAt(x / 2, y));
                pair[1] = std::uint8_t(lumaAt(x, y));
                pair[2] = std::uint8_t(crAt(x / 2, y));
                pair[3] = std::uint8_t(lumaAt(x + 1, y));
            }
        }
        picture->unlockBaseAddress();
        if (rec709)
            picture->setAttachment(plat::kPixelBufferYCbCrMatrixKey, plat::kColorTagITU_R_709_2,
                                   plat::PixelBuffer::AttachmentMode::ShouldPropagate);
        plat::ErrorPtr error;
        const GLuint uploaded = upload->createTexture(*picture, &error);
        ASSERT_NE(uploaded, 0u) << (error ? error->description().toStdString() : "");
        // The same picture drawn through the conversion shader.
        GLuint packed = 0, shaded = 0;
        {
            plat::GLContextLock lock(context);
            const auto converter = plat::GLYCbCrConverter::create(context, &error);
            ASSERT_TRUE(converter) << (error ? error->description().toStdString() : "");
            lock.gl().GenTextures(1, &packed);
            lock.gl().GenTextures(1, &shaded);
            ASSERT_TRUE(picture->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly));
            const bool packedUp = plat::GLTextureTransfer::upload(
                lock.gl(), packed, width, height, plat::kPixelFormat422YpCbCr8, picture->baseAddress(),
                picture->bytesPerRow(), plat::GLTextureTransfer::Path::ClientMemory, &error);
            picture->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            ASSERT_TRUE(packedUp);
            ASSERT_TRUE(converter->convert(
                packed, width, height, shaded,
                rec709 ? plat::GLYCbCrConverter::Matrix::Rec709 : plat::GLYCbCrConverter::Matrix::Rec601, &error))
                << (error ? error->description().toStdString() : "");
        }
        const std::vector<std::uint8_t> got = readBack(uploaded, width, height);
        const std::vector<std::uint8_t> shader = readBack(shaded, width, height);
        int worstShader = 0, worstExact = 0, off = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = std::size_t(y * width + x) * 4;
                const std::array<int, 3> exact = uploadReferenceRgb(lumaAt(x, y), cbAt(x / 2, y), crAt(x / 2, y),
                                                                    rec709);
                for (int c = 0; c < 3; ++c) {
                    const int value = got[at + std::size_t(c)];
                    const int fromShader = std::abs(value - shader[at + std::size_t(c)]);
                    const int fromExact = std::abs(value - exact[std::size_t(2 - c)]);
                    worstShader = std::max(worstShader, fromShader);
                    worstExact = std::max(worstExact, fromExact);
                    if ((fromShader > 1 || fromExact > 1) && off++ < 5)
                        ADD_FAILURE() << "channel " << c << " at " << x << "," << y << ": " << value << ", shader "
                                      << int(shader[at + std::size_t(c)]) << ", exact " << exact[std::size_t(2 - c)];
                }
                EXPECT_EQ(got[at + 3], 255) << "alpha at " << x << "," << y;
            }
        }
        EXPECT_LE(worstShader, 1);
        EXPECT_LE(worstExact, 1);
        upload->deleteTexture(uploaded);
        upload->deleteTexture(packed);
        upload->deleteTexture(shaded);
    }
}

// 2D textures take 'BGRA' pictures as they are and 'BGRX' ones with every
// fourth byte made 255, refilled by the next picture; '2vuy' ones come out
// as the rectangle texture's upload gives them (the matrix of their tag,
// opaque); other formats are refused and leave the texture as it was. The
// pictures rewritten on the way ('BGRX', '2vuy') are stored bottom row
// first, 'BGRA' top row first.
TEST_F(GLPixelBufferUploadTest, TwoDimensionalTexturesHoldTheirPicturesOpaqueWhereTheFourthByteMeansNothing)
{
    // The picture's bytes, with the fourth made 255 where `opaque`.
    const auto expected = [](const plat::PixelBufferPtr &picture, bool opaque) {
        std::vector<std::uint8_t> bgra;
        picture->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        for (int y = 0; y < kUploadHeight; ++y)
            for (int x = 0; x < kUploadWidth * 4; ++x) {
                const std::uint8_t byte = picture->baseAddress()[y * picture->bytesPerRow() + std::size_t(x)];
                bgra.push_back(opaque && x % 4 == 3 ? 255 : byte);
            }
        picture->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        return bgra;
    };
    // Rows of such bytes in the other order.
    const auto upsideDown = [](const std::vector<std::uint8_t> &bgra) {
        const std::size_t row = std::size_t(kUploadWidth) * 4;
        std::vector<std::uint8_t> flipped;
        for (std::size_t y = bgra.size() / row; y-- > 0;)
            flipped.insert(flipped.end(), bgra.begin() + std::ptrdiff_t(y * row),
                           bgra.begin() + std::ptrdiff_t((y + 1) * row));
        return flipped;
    };
    EXPECT_TRUE(plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(plat::kPixelFormat32BGRX));
    EXPECT_TRUE(plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(plat::kPixelFormat422YpCbCr8));
    EXPECT_FALSE(plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(plat::kPixelFormat32BGRA));
    const plat::PixelBufferPtr screen = uploadPicture(plat::kPixelFormat32BGRX);
    const plat::PixelBufferPtr translucent = uploadPicture(plat::kPixelFormat32BGRA);
    ASSERT_TRUE(screen && translucent);
    translucent->lockBaseAddress();
    for (int y = 0; y < kUploadHeight; ++y)
        translucent->baseAddress()[y * translucent->bytesPerRow() + 3] = std::uint8_t(10 * y);
    translucent->unlockBaseAddress();

    plat::ErrorPtr error;
    const GLuint texture = upload->create2DTexture(*screen, &error);
    ASSERT_NE(texture, 0u) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(screen->isLocked()) << "the upload gives the base address back";
    EXPECT_EQ(texels2D(texture), upsideDown(expected(screen, true))) << "'BGRX' opaque, its bottom row first";
    EXPECT_NE(expected(screen, false), expected(screen, true)) << "the 'BGRX' picture's fourth bytes are not 255";
    EXPECT_NE(expected(screen, true), upsideDown(expected(screen, true))) << "the picture's rows differ";

    ASSERT_TRUE(upload->upload2D(*translucent, texture, &error));
    EXPECT_EQ(texels2D(texture), expected(translucent, false)) << "'BGRA' keeps its alpha";

    // '2vuy': the rectangle upload's colours (within one level of the
    // defining formulas, PackedYCbCrKeepsTheConversionShadersPixels), for
    // either matrix; the two matrices give different pictures.
    std::vector<std::uint8_t> byMatrix[2];
    for (const bool rec709 : {false, true}) {
        SCOPED_TRACE(rec709 ? "2vuy, Rec. 709" : "2vuy, Rec. 601");
        const plat::PixelBufferPtr packed = uploadPicture(plat::kPixelFormat422YpCbCr8);
        ASSERT_TRUE(packed);
        if (rec709)
            packed->setAttachment(plat::kPixelBufferYCbCrMatrixKey, plat::kColorTagITU_R_709_2,
                                  plat::PixelBuffer::AttachmentMode::ShouldPropagate);
        const GLuint rectangle = upload->createTexture(*packed, &error);
        ASSERT_NE(rectangle, 0u) << (error ? error->description().toStdString() : "");
        const GLuint twoD = upload->create2DTexture(*packed, &error);
        ASSERT_NE(twoD, 0u) << (error ? error->description().toStdString() : "");
        EXPECT_FALSE(packed->isLocked()) << "the upload gives the base address back";
        byMatrix[rec709 ? 1 : 0] = texels2D(twoD);
        const std::vector<std::uint8_t> &got = byMatrix[rec709 ? 1 : 0];
        // The rectangle texture keeps the picture's top row first.
        const std::vector<std::uint8_t> reference = upsideDown(readBack(rectangle));
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (i % 4 == 3)
                EXPECT_EQ(got[i], 255) << "alpha of texel " << i / 4;
            else
                worst = std::max(worst, std::abs(int(got[i]) - int(reference[i])));
        }
        // The same conversion where the renderer runs on the CPU; within the
        // one level the conversion shader keeps to where it does not.
        EXPECT_LE(worst, 1) << "the 2D texture holds the rectangle upload's colours";
        upload->deleteTexture(rectangle);
        upload->deleteTexture(twoD);
    }
    EXPECT_NE(byMatrix[0], byMatrix[1]) << "the tag chooses the matrix";

    for (const std::uint32_t format : {plat::kPixelFormat32ARGB, plat::kPixelFormat420YpCbCr8BiPlanarVideoRange}) {
        SCOPED_TRACE(plat::PixelBuffer::pixelFormatName(format).toStdString());
        const plat::PixelBufferPtr other = uploadPicture(format);
        ASSERT_TRUE(other);
        error.reset();
        EXPECT_FALSE(upload->upload2D(*other, texture, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::GLPixelBufferUpload::kUnsupportedPixelFormat);
        EXPECT_EQ(upload->create2DTexture(*other), 0u);
        EXPECT_EQ(texels2D(texture), expected(translucent, false)) << "the refused picture changed the texture";
    }
    upload->deleteTexture(texture);
    EXPECT_FALSE(upload->isTexture(texture));
}

// A picture stored bottom row first goes into either texture as the upload
// says it stores it (storesRowsBottomFirst, storesRowsBottomFirstIn2D): its
// texels, taken in the picture's order, are those of the same picture
// stored top row first. 'BGRA' keeps the buffer's order, so a bottom-first
// picture lands in a 2D texture as OpenGL's rows run.
TEST_F(GLPixelBufferUploadTest, PicturesStoredBottomFirstKeepTheirPictureInEitherTexture)
{
    // Texture rows in the picture's order, from the top.
    const auto pictureOrder = [](std::vector<std::uint8_t> texels, bool bottomFirst) {
        const std::size_t row = std::size_t(kUploadWidth) * 4;
        std::vector<std::uint8_t> picture;
        for (int y = 0; y < kUploadHeight; ++y) {
            const std::size_t from = std::size_t(bottomFirst ? kUploadHeight - 1 - y : y) * row;
            picture.insert(picture.end(), texels.begin() + std::ptrdiff_t(from),
                           texels.begin() + std::ptrdiff_t(from + row));
        }
        return picture;
    };
    struct Case
    {
        std::uint32_t format;
        bool in2D;
    };
    const Case cases[] = {
        {plat::kPixelFormat32BGRA, false}, {plat::kPixelFormat32BGRX, false}, {plat::kPixelFormat422YpCbCr8, false},
        {plat::kPixelFormat32BGRA, true},  {plat::kPixelFormat32BGRX, true},  {plat::kPixelFormat422YpCbCr8, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(plat::PixelBuffer::pixelFormatName(c.format).toStdString()
                     + (c.in2D ? " in 2D" : " in a rectangle"));
        const plat::PixelBufferPtr topFirst = uploadPicture(c.format);
        ASSERT_TRUE(topFirst);
        const plat::PixelBufferPtr bottomFirst = vktest::bottomFirstCopy(*topFirst);
        ASSERT_TRUE(bottomFirst);
        std::vector<std::uint8_t> pictures[2];
        for (const bool stored : {false, true}) {
            plat::PixelBuffer &picture = stored ? *bottomFirst : *topFirst;
            plat::ErrorPtr error;
            const GLuint texture = c.in2D ? upload->create2DTexture(picture, &error)
                                          : upload->createTexture(picture, &error);
            ASSERT_NE(texture, 0u) << (error ? error->description().toStdString() : "");
            const bool bottomRowFirst = c.in2D ? plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(picture)
                                               : plat::GLPixelBufferUpload::storesRowsBottomFirst(picture);
            pictures[stored ? 1 : 0] = pictureOrder(c.in2D ? texels2D(texture) : readBack(texture), bottomRowFirst);
            upload->deleteTexture(texture);
        }
        EXPECT_EQ(pictures[1], pictures[0]);
        EXPECT_NE(pictures[0], pictureOrder(pictures[0], true)) << "the picture's rows differ";
        if (c.format == plat::kPixelFormat32BGRA || !c.in2D)
            EXPECT_TRUE(c.in2D ? plat::GLPixelBufferUpload::storesRowsBottomFirstIn2D(*bottomFirst)
                               : plat::GLPixelBufferUpload::storesRowsBottomFirst(*bottomFirst))
                << "kept in the buffer's order, as it came";
    }
}
