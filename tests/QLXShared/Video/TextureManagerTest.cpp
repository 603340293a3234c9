#include "GLTestSupport.h"

#include "QLXShared/Source/Video/Texture Management/NSOpenGLPBufferTexture.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"
#include "QLXShared/Source/Video/Texture Management/TextureManagerImpl.h"

#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

namespace {

struct TextureManagerTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        manager = gltest::makeManager();
        textures = manager->textureManager();
        ASSERT_TRUE(textures);
    }
    void TearDown() override
    {
        if (manager)
            manager->cleanUp();
    }
    std::shared_ptr<OpenGLContextManager> manager;
    std::shared_ptr<TextureManager> textures;
};

} // namespace

TEST_F(TextureManagerTest, LookupTableSizesAreCheckedAgainstWhatTheUploadReads)
{
    const std::int32_t size = 17;
    const qsizetype exact = qsizetype(size) * size * size * 2 * 3;
    const OpenGLTexturePtr table = textures->allocateNew3DLUTWithSize(size, 2, 3, QByteArray(exact, '\x10'));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->valid());
    EXPECT_TRUE(textures->ownsTexture(table));
    const std::uint64_t before = textures->numberOfTexturesAllocated();

    struct Case
    {
        const char *what;
        std::int32_t size, unit, inputs;
        qsizetype bytes;
        const char *name;
    };
    const Case cases[] = {
        {"one byte short", 17, 2, 3, exact - 1, "DataTooShort"},
        {"one byte long", 17, 2, 3, exact + 1, "DataTooLong"},
        {"four inputs before any length test", 17, 2, 4, 0, "Unknown format"},
        {"units other than the 16-bit entries read", 17, 4, 3, qsizetype(17) * 17 * 17 * 4 * 3, "Unknown format"},
        // 2048^3 * 6 wraps around in 32 bits; it must still be far too short.
        {"size whose length overflows 32 bits", 2048, 2, 3, 64, "DataTooShort"},
        {"no entries", 0, 2, 3, 0, "InvalidSize"},
    };
    for (const Case &c : cases) {
        const gltest::Raised raised = gltest::raisedBy(
            [&] { textures->allocateNew3DLUTWithSize(c.size, c.unit, c.inputs, QByteArray(c.bytes, '\0')); });
        EXPECT_EQ(raised.name, QString::fromLatin1(c.name)) << c.what;
    }
    EXPECT_EQ(
        gltest::raisedBy([&] { textures->allocateNew3DLUTWithSize(17, 2, 3, QByteArray(exact - 1, '\0')); }).reason,
        QStringLiteral("Length of data %1 < expected data size (17 x 17 x 17 x 3 x 2 == %2").arg(exact - 1).arg(exact));
    EXPECT_EQ(textures->numberOfTexturesAllocated(), before) << "refused tables leave no texture behind";
    EXPECT_FALSE(manager->getContext(0)->isLockedByCurrentThread());
}

TEST_F(TextureManagerTest, GpuTexturesAndUploadsReadBackExactly)
{
    EXPECT_EQ(gltest::raisedBy([&] { textures->allocateNewVRAMTexture(QSizeF(0, 0), false); }).name,
              QStringLiteral("InvalidSize"));
    EXPECT_EQ(gltest::raisedBy([&] { textures->allocateNewVRAMTexture(QSizeF(0, 10), false); }).name, QString());

    const OpenGLTexturePtr yuv = textures->allocateNewVRAMTexture(QSizeF(6, 2), true);
    ASSERT_TRUE(yuv && yuv->valid());
    const std::uint8_t uyvy[2][12] = {{128, 16, 128, 235, 90, 81, 240, 145, 54, 41, 34, 210},
                                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const plat::GLContextPtr context = manager->lockCurrentContext();
    ASSERT_TRUE(context);
    GLint texels = 0;
    context->functions().BindTexture(GL_TEXTURE_RECTANGLE, yuv->textureID());
    context->functions().GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &texels);
    EXPECT_EQ(texels, 3) << "'2vuy' is held as one texel per pixel pair";
    ASSERT_TRUE(plat::GLTextureTransfer::upload(context->functions(), yuv->textureID(), 6, 2,
                                                plat::kPixelFormat422YpCbCr8, uyvy, 12));
    std::uint8_t back[2][12] = {};
    ASSERT_TRUE(plat::GLTextureTransfer::download(context->functions(), yuv->textureID(), 6, 2,
                                                  plat::kPixelFormat422YpCbCr8, back, 12));
    manager->unlockCGLContext(context);
    EXPECT_EQ(0, std::memcmp(back, uyvy, sizeof uyvy));

    const OpenGLTexturePtr bgra = textures->allocateNewTexture();
    std::uint32_t pixels[3 * 2];
    for (int i = 0; i < 6; ++i)
        pixels[i] = 0x01020304u * std::uint32_t(i + 1);
    bgra->bindTextureOfSize(QSizeF(3, 2), pixels);
    std::uint32_t read[6] = {};
    plat::GLContextLock lock(manager->getContext(0));
    ASSERT_TRUE(
        plat::GLTextureTransfer::download(lock.gl(), bgra->textureID(), 3, 2, plat::kPixelFormat32BGRA, read, 12));
    EXPECT_EQ(0, std::memcmp(read, pixels, sizeof pixels));
    EXPECT_EQ(gltest::raisedBy([&] { bgra->bindTextureOfSize(QSizeF(3, 2), nullptr); }).reason,
              QStringLiteral("Cannot bind a nil memory location to a texture"));
    EXPECT_EQ(gltest::raisedBy([&] { bgra->bindTextureOfSize(QSizeF(0, 2), pixels); }).reason,
              QStringLiteral("When binding memory to a texture, size must be non-empty"));
}

TEST_F(TextureManagerTest, ReturnedTexturesLoseTheirNameAndCleanedUpManagersMakeNone)
{
    const OpenGLTexturePtr texture = textures->allocateNewTexture();
    const std::uint32_t name = texture->textureID();
    EXPECT_EQ(texture->description(), QStringLiteral("texture:%1").arg(name));
    textures->returnTexture(texture);
    EXPECT_FALSE(textures->ownsTexture(texture));
    EXPECT_EQ(texture->textureID(), TextureWithID::kNoTexture);
    EXPECT_FALSE(texture->valid());
    {
        plat::GLContextLock lock(manager->getContext(0));
        EXPECT_FALSE(lock.gl().IsTexture(name));
    }

    textures->allocateNewTexture();
    textures->cleanUp();
    EXPECT_EQ(textures->numberOfTexturesAllocated(), 0u);
    EXPECT_EQ(textures->allocateNewTexture(), nullptr);
    EXPECT_EQ(textures->allocateNewNSPBuffer(QSizeF(4, 4)), nullptr);
}

TEST_F(TextureManagerTest, WithoutALockableContextTexturesHaveNoName)
{
    manager->makeContextCurrent(7); // clears the selection
    const OpenGLTexturePtr texture = textures->allocateNewTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->textureID(), TextureWithID::kNoTexture);
    EXPECT_FALSE(texture->valid());
    EXPECT_EQ(texture->description(), QStringLiteral("(INVALID)texture:-1"));
    texture->bindToTextureRectangleExt(); // does nothing
    EXPECT_EQ(textures->allocateNew3DLUTWithSize(2, 2, 3, QByteArray(48, '\0')) != nullptr, true)
        << "the 3D table selects context 0 itself";
}

TEST_F(TextureManagerTest, TexturesOfDifferentContextsAreNeverEqual)
{
    auto other = gltest::makeManager();
    const OpenGLTexturePtr mine = textures->allocateNewTexture();
    const OpenGLTexturePtr theirs = other->textureManager()->allocateNewTexture();
    EXPECT_TRUE(mine->isEqual(*mine));
    EXPECT_FALSE(mine->isEqual(*theirs));
    other->cleanUp();
    manager->makeContextCurrent(0);
}

TEST_F(TextureManagerTest, PixelBufferTexturesReceiveWhatIsDrawnIntoThem)
{
    const std::shared_ptr<NSOpenGLPBufferTexture> texture = textures->allocateNewNSPBuffer(QSizeF(4, 2));
    ASSERT_TRUE(texture && texture->valid());
    EXPECT_TRUE(texture->pixelBufferContext()->isSharingWith(*manager->getContext(0)));
    {
        plat::GLContextLock drawing(texture->pixelBufferContext());
        texture->makePixelBufferContextCurrent();
        drawing.gl().ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        drawing.gl().Clear(GL_COLOR_BUFFER_BIT);
    }
    manager->makeContextCurrent(0);
    texture->copyCurrentPBufferContentToContext(manager->getContext(0), GL_FRONT);
    std::uint32_t read[8] = {};
    plat::GLContextLock lock(manager->getContext(0));
    ASSERT_TRUE(
        plat::GLTextureTransfer::download(lock.gl(), texture->textureID(), 4, 2, plat::kPixelFormat32BGRA, read, 16));
    for (std::uint32_t pixel : read)
        EXPECT_EQ(pixel, 0xFF0000FFu);
    EXPECT_EQ(texture->currentVirtualScreenForPBufferContext(), 0u);
}
