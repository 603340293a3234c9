#include "GLTestSupport.h"

#include "QLXShared/Source/Video/Texture Management/FragmentShader.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLFragmentShader.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLFrameBuffer.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

struct FrameBufferTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        manager = gltest::makeManager();
        context = manager->getContext(0);
    }
    void TearDown() override
    {
        if (manager)
            manager->cleanUp();
    }
    OpenGLTexturePtr textureOf(int width, int height)
    {
        const OpenGLTexturePtr texture = manager->textureManager()->allocateNewVRAMTexture(QSizeF(width, height),
                                                                                           false);
        EXPECT_TRUE(texture && texture->valid());
        return texture;
    }
    std::array<double, 16> projection()
    {
        std::array<double, 16> m {};
        plat::GLContextLock lock(context);
        lock.gl().GetDoublev(GL_PROJECTION_MATRIX, m.data());
        return m;
    }
    std::shared_ptr<OpenGLContextManager> manager;
    plat::GLContextPtr context;
};

} // namespace

TEST_F(FrameBufferTest, CompletenessIsCheckedAndFailuresLeaveTheContextUnlocked)
{
    auto frameBuffer = std::dynamic_pointer_cast<OpenGLFrameBuffer>(manager->allocateFrameBuffer());
    ASSERT_TRUE(frameBuffer);
    EXPECT_NE(frameBuffer->frameBuffer(), 0u);
    EXPECT_EQ(manager->frameBuffers().size(), 1u);
    const OpenGLTexturePtr texture = textureOf(8, 8);
    frameBuffer->use();
    frameBuffer->bindWithTexture(texture);
    frameBuffer->checkStatus();
    frameBuffer->unbindAttachmentPoint(GL_COLOR_ATTACHMENT0_EXT);

    const gltest::Raised raised = gltest::raisedBy(
        [&] { frameBuffer->bindWithTextureID(0, GL_COLOR_ATTACHMENT0_EXT); });
    EXPECT_EQ(raised.name, QStringLiteral("FrameBufferObject"));
    EXPECT_TRUE(raised.reason.startsWith(QStringLiteral("Unable to make FBO complete, status ")))
        << raised.reason.toStdString();
    EXPECT_FALSE(context->isLockedByCurrentThread());
    frameBuffer->finish();
    EXPECT_EQ(frameBuffer->description(), QStringLiteral("FBO: %1").arg(frameBuffer->frameBuffer()));

    const std::uint32_t name = frameBuffer->frameBuffer();
    manager->releaseFrameBuffer(frameBuffer);
    EXPECT_TRUE(manager->frameBuffers().empty());
    EXPECT_EQ(frameBuffer->frameBuffer(), 0u);
    frameBuffer->cleanUp(); // runs once
    plat::GLContextLock lock(context);
    EXPECT_FALSE(lock.gl().IsFramebufferEXT(name));
}

TEST_F(FrameBufferTest, TwoDimensionalSetUpChoosesTheProjectionAndRowLengths)
{
    auto frameBuffer = manager->allocateFrameBuffer();
    const OpenGLTexturePtr target = textureOf(640, 480);
    struct Case
    {
        bool quartz, invertY;
        double yScale, yOffset;
    };
    const Case cases[] = {{true, false, 1.0, 0.0}, {false, true, -2.0 / 480, 1.0}, {false, false, 2.0 / 480, -1.0}};
    for (const Case &c : cases) {
        target->saveCurrentTextureParameters();
        frameBuffer->useAndSet2dDrawingSizeTo(QSizeF(640, 480), target->textureID(), c.quartz, c.invertY);
        const std::array<double, 16> m = projection();
        EXPECT_NEAR(m[5], c.yScale, 1e-9) << c.quartz << c.invertY;
        EXPECT_NEAR(m[13], c.yOffset, 1e-9) << c.quartz << c.invertY;
        GLint pack = 0;
        GLint unpack = 0;
        {
            plat::GLContextLock lock(context);
            lock.gl().GetIntegerv(GL_PACK_ROW_LENGTH, &pack);
            lock.gl().GetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack);
        }
        EXPECT_EQ(pack, 640);
        EXPECT_EQ(unpack, 640);
        frameBuffer->finish2dDrawingTo(target);
        EXPECT_NEAR(projection()[5], 1.0, 1e-9) << "the projection is popped";
    }
}

TEST_F(FrameBufferTest, ATextureRegionLandsAtTheOriginPixelForPixel)
{
    const int width = 4;
    const int height = 2;
    const OpenGLTexturePtr source = textureOf(width, height);
    std::uint32_t pixels[8];
    for (int i = 0; i < 8; ++i)
        pixels[i] = 0xFF000000u | std::uint32_t(0x102030 * (i + 1));
    source->bindTextureOfSize(QSizeF(width, height), pixels);
    const OpenGLTexturePtr target = textureOf(2, 1);
    auto frameBuffer = manager->allocateFrameBuffer();
    frameBuffer->useAndSet2dDrawingSizeTo(QSizeF(2, 1), target->textureID());
    {
        plat::GLContextLock lock(context);
        lock.gl().Disable(GL_BLEND);
        lock.gl().BindTexture(GL_TEXTURE_RECTANGLE, source->textureID());
        lock.gl().TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        lock.gl().TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    frameBuffer->drawTextureCoordsToOriginOfFBO(QRectF(1, 1, 2, 1)); // pixels 5 and 6
    frameBuffer->finish2dDrawingTo(target);
    std::uint32_t read[2] = {};
    plat::GLContextLock lock(context);
    ASSERT_TRUE(
        plat::GLTextureTransfer::download(lock.gl(), target->textureID(), 2, 1, plat::kPixelFormat32BGRA, read, 8));
    EXPECT_EQ(read[0], pixels[5]);
    EXPECT_EQ(read[1], pixels[6]);
}

TEST_F(FrameBufferTest, ShadersReportCompileErrorsAndMissingUniformsWithTheirTexts)
{
    const gltest::Raised broken = gltest::raisedBy(
        [&] { manager->createNewFragmentShaderFromSource(QStringLiteral("void main() { oops }")); });
    EXPECT_EQ(broken.name, QStringLiteral("Compile Error"));
    EXPECT_TRUE(broken.reason.startsWith(QStringLiteral("Shared compile error: ")));
    EXPECT_GT(broken.reason.size(), QStringLiteral("Shared compile error: ").size()) << "the compiler's log follows";
    EXPECT_TRUE(manager->fragmentShaders().empty()) << "a shader that failed to load is not kept";
    EXPECT_FALSE(context->isLockedByCurrentThread());

    auto shader = std::dynamic_pointer_cast<OpenGLFragmentShader>(manager->createNewFragmentShaderFromSource(
        QStringLiteral("uniform float level; uniform int mode; uniform mat3 tint;\n"
                       "void main() { gl_FragColor = vec4(tint * vec3(level), float(mode)); }")));
    ASSERT_TRUE(shader);
    EXPECT_EQ(manager->fragmentShaders().size(), 1u);
    shader->use();
    shader->setUniform(QStringLiteral("level"), 0.5);
    shader->setUniform(QStringLiteral("mode"), std::int32_t(1));
    const float tint[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader->setUniform3fvMatrix(QStringLiteral("tint"), tint, false);
    shader->validate();
    const gltest::Raised missing = gltest::raisedBy([&] { shader->setUniform(QStringLiteral("absent"), 1.0); });
    EXPECT_EQ(missing.name, QStringLiteral("No Uniform"));
    EXPECT_EQ(missing.reason, QStringLiteral("Can't set uniform for absent, to float value. Uniform not found."));
    EXPECT_FALSE(context->isLockedByCurrentThread());
    shader->use(); // the lock was given back
    shader->finish();
    manager->releaseFragmentShader(shader);
    EXPECT_TRUE(manager->fragmentShaders().empty());
    EXPECT_EQ(shader->program(), GLhandleARB(0));
}

TEST_F(FrameBufferTest, ShadersComeFromBundleResourcesOrRaiseNoShader)
{
    QTemporaryDir bundle;
    QFile file(bundle.filePath(QStringLiteral("tint.fs")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("void main() { gl_FragColor = vec4(1.0); }\n");
    file.close();
    EXPECT_TRUE(manager->createNewFragmentShaderUsingResource(QStringLiteral("tint"), bundle.path()));
    for (const QString &name : {QStringLiteral("missing"), QStringLiteral("../tint")}) {
        const gltest::Raised raised = gltest::raisedBy(
            [&] { manager->createNewFragmentShaderUsingResource(name, bundle.path()); });
        EXPECT_EQ(raised.name, QStringLiteral("NoShader")) << name.toStdString();
        EXPECT_TRUE(raised.reason.startsWith(
            QStringLiteral("Cannot find or load the shader with name %1 from bundle ").arg(name)));
    }
}
