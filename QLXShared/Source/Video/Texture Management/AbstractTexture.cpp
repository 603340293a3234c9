#include "QLXShared/Source/Video/Texture Management/AbstractTexture.h"

#include "QLXShared/Source/Video/OpenGLGraphics.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/GL/GLLockedContext.h"

AbstractTexture::AbstractTexture() = default;

AbstractTexture::~AbstractTexture() { cleanUp(); }

std::shared_ptr<AbstractTexture> AbstractTexture::textureWithManager(const std::shared_ptr<TextureManager> &manager)
{
    std::shared_ptr<AbstractTexture> texture(new AbstractTexture());
    texture->attachToManager(manager);
    return texture;
}

void AbstractTexture::attachToManager(const std::shared_ptr<TextureManager> &manager)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_manager = manager;
    const std::shared_ptr<ContextManager> contexts = manager ? manager->contextManager() : nullptr;
    m_owningContext = contexts ? contexts->currentNSOpenGLContext() : nullptr;
}

std::shared_ptr<ContextManager> AbstractTexture::contextManager() const
{
    const std::shared_ptr<TextureManager> textures = manager();
    return textures ? textures->contextManager() : nullptr;
}

bool AbstractTexture::withLockedContext(const std::function<void(const plat::GLLockedContext &)> &work) const
{
    const std::shared_ptr<ContextManager> contexts = contextManager();
    if (!contexts)
        return false;
    return plat::withLockedContext(contexts->currentNSOpenGLContext(), work);
}

bool AbstractTexture::isEqual(const AbstractTexture &other) const { return owningContext() == other.owningContext(); }

bool AbstractTexture::valid() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_owningContext && m_manager;
}

void AbstractTexture::cleanupSubclassResources(const plat::GLContextPtr &) {}

void AbstractTexture::deleteTexture()
{
    std::shared_ptr<TextureManager> textures = manager();
    if (textures)
        textures->returnTexture(shared_from_this());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_manager.reset();
    m_owningContext.reset();
}

void AbstractTexture::cleanUp()
{
    std::unique_lock<std::recursive_mutex> guard(m_mutex);
    if (!m_manager)
        return;
    const plat::GLContextPtr context = m_owningContext;
    guard.unlock();
    const bool cleaned = plat::withLockedContext(
        context, [this](const plat::GLLockedContext &locked) { cleanupSubclassResources(locked.context()); });
    if (!cleaned)
        cleanupSubclassResources(nullptr);
    guard.lock();
    m_manager.reset();
}

void AbstractTexture::setTextureStorageHintApple(std::uint32_t hint, std::uint32_t unpackClientStorage)
{
    if (!valid())
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_storageHint = hint;
    m_unpackClientStorage = unpackClientStorage;
}

std::uint32_t AbstractTexture::textureStorageHint() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_storageHint;
}

std::uint32_t AbstractTexture::unpackClientStorage() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_unpackClientStorage;
}

void AbstractTexture::saveCurrentTextureParameters()
{
    if (!valid())
        return;
    withLockedContext([this](const plat::GLLockedContext &context) {
        GLint name = 0;
        GLint rowLength = 0;
        context.gl().GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &name);
        context.gl().GetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_previousTextureName = name;
        m_previousRowLength = rowLength;
    });
}

void AbstractTexture::restoreSavedTextureParamters()
{
    if (!valid())
        return;
    withLockedContext([this](const plat::GLLockedContext &context) {
        context.gl().BindTexture(GL_TEXTURE_RECTANGLE, GLuint(previousTextureName()));
        setPackAndUnpackRowLength(previousRowLength());
    });
}

void AbstractTexture::setRowLength(std::uint32_t pname, std::int32_t length, const char *message)
{
    if (!valid())
        return;
    withLockedContext([&](const plat::GLLockedContext &context) {
        context.gl().PixelStorei(pname, length);
        OpenGLGraphics::raiseForGlError(QString::fromLatin1(message), context.context());
    });
}

void AbstractTexture::setPackRowLength(std::int32_t length)
{
    setRowLength(GL_PACK_ROW_LENGTH, length, "Unable to set the pack row length, %ld");
}

void AbstractTexture::setUnpackRowLength(std::int32_t length)
{
    setRowLength(GL_UNPACK_ROW_LENGTH, length, "Unable to set the unpack row length, %ld");
}

void AbstractTexture::setPackAndUnpackRowLength(std::int32_t length)
{
    withLockedContext([&](const plat::GLLockedContext &) {
        setPackRowLength(length);
        setUnpackRowLength(length);
    });
}

void AbstractTexture::linearAndClampToEdge()
{
    withLockedContext([](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    });
}

void AbstractTexture::trilinearInterpolationFor3DLUT()
{
    withLockedContext([](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
    });
}

plat::GLContextPtr AbstractTexture::owningContext() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_owningContext;
}

std::shared_ptr<TextureManager> AbstractTexture::manager() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_manager;
}

std::int32_t AbstractTexture::previousTextureName() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_previousTextureName;
}

std::int32_t AbstractTexture::previousRowLength() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_previousRowLength;
}
