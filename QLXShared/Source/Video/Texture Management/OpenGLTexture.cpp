#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

OpenGLTexture::OpenGLTexture() = default;

OpenGLTexture::~OpenGLTexture()
{
    // The base destructor could no longer reach this class's clean-up.
    cleanUp();
}

std::shared_ptr<OpenGLTexture> OpenGLTexture::openGLTextureWithManager(const std::shared_ptr<TextureManager> &manager)
{
    auto texture = std::make_shared<OpenGLTexture>();
    texture->attachToManager(manager);
    if (!texture->generateName())
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create a new texture using manager %p",
                     static_cast<const void *>(manager.get()));
    return texture;
}

bool OpenGLTexture::generateName()
{
    return withLockedContext([this](const plat::GLLockedContext &context) {
        GLuint name = 0;
        context.gl().GenTextures(1, &name);
        setTextureID(name);
    });
}

void OpenGLTexture::setTextureID(std::uint32_t name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_textureID = name;
}

std::uint32_t OpenGLTexture::textureID() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_textureID;
}

bool OpenGLTexture::isEqual(const AbstractTexture &other) const
{
    const auto *texture = dynamic_cast<const OpenGLTexture *>(&other);
    return texture && AbstractTexture::isEqual(other) && texture->textureID() == textureID();
}

bool OpenGLTexture::valid() const
{
    if (!AbstractTexture::valid() || textureID() == kNoTexture)
        return false;
    const std::shared_ptr<ContextManager> contexts = contextManager();
    return contexts && contexts->valid();
}

void OpenGLTexture::cleanupSubclassResources(const plat::GLContextPtr &context)
{
    const std::uint32_t name = textureID();
    if (name == kNoTexture)
        return;
    const std::shared_ptr<ContextManager> contexts = contextManager();
    if (!contexts || !contexts->valid())
        QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "CONTEXT MANAGER NO LONGER VALID");
    if (context) {
        const GLuint glName = name;
        context->functions().DeleteTextures(1, &glName);
    }
    setTextureID(kNoTexture);
}

void OpenGLTexture::bindToTextureRectangleExt()
{
    if (!valid())
        return;
    withLockedContext(
        [this](const plat::GLLockedContext &context) { context.gl().BindTexture(GL_TEXTURE_RECTANGLE, textureID()); });
}

void OpenGLTexture::bindToTexture3D()
{
    if (!valid())
        return;
    withLockedContext([&](const plat::GLLockedContext &context) {
        context.gl().Enable(GL_TEXTURE_3D);
        context.errorTest(QStringLiteral("Can't enable TEXTURE_3D, %ld"));
        context.gl().BindTexture(GL_TEXTURE_3D, textureID());
        context.errorTest(QStringLiteral("Can't bind texture to GL_TEXTURE_3D, %ld"));
    });
}

void OpenGLTexture::bindTextureOfSize(QSizeF size, const void *memory)
{
    if (!memory)
        throw plat::Exception(QStringLiteral("OpenGLTexture"),
                              QStringLiteral("Cannot bind a nil memory location to a texture"));
    if (size.isEmpty())
        throw plat::Exception(QStringLiteral("OpenGLTexture"),
                              QStringLiteral("When binding memory to a texture, size must be non-empty"));
    if (!valid())
        return;
    withLockedContext([&](const plat::GLLockedContext &context) {
        // Memory cannot back a texture here: the pixels are copied.
        plat::ErrorPtr error;
        const bool uploaded = plat::GLTextureTransfer::upload(context.gl(), textureID(), int(size.width()),
                                                              int(size.height()), plat::kPixelFormat32BGRA, memory, 0,
                                                              plat::GLTextureTransfer::Path::ClientMemory, &error);
        if (!uploaded)
            plat::Exception::raise(QStringLiteral("OpenGLError"), "%@, OpenGL Error: %d",
                                   plat::format("Unable to bind texture %@ to memory %ld, size %@", description(),
                                                reinterpret_cast<quintptr>(memory), size),
                                   error ? int(error->code()) : 0);
        context.gl().BindTexture(GL_TEXTURE_RECTANGLE, textureID());
        context.errorTest(plat::format("Unable to bind texture %@ to memory %ld, size %@", description(),
                                       reinterpret_cast<quintptr>(memory), size));
    });
}

QString OpenGLTexture::description() const
{
    return plat::format(valid() ? "texture:%d" : "(INVALID)texture:%d", std::int32_t(textureID()));
}
