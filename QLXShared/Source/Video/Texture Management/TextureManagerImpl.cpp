#include "QLXShared/Source/Video/Texture Management/TextureManagerImpl.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/NSOpenGLPBufferTexture.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLLockedContext.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include <algorithm>

namespace {

// Each entry of a 3D table is read as three 16-bit values.
constexpr std::int32_t kLookupTableInputs = 3;
constexpr std::int32_t kLookupTableUnitBytes = 2;

// Gives back the selected context's lock and makes the thread's previous
// context current again when the scope ends.
class SavedContextScope
{
public:
    explicit SavedContextScope(std::shared_ptr<ContextManager> manager)
        : m_manager(std::move(manager))
        , m_saved(plat::GLContext::current())
    {}
    ~SavedContextScope()
    {
        if (m_locked)
            m_manager->unlockCGLContext(m_locked);
        if (m_saved)
            m_saved->makeCurrent();
        else
            plat::GLContext::clearCurrent();
    }
    SavedContextScope(const SavedContextScope &) = delete;
    SavedContextScope &operator=(const SavedContextScope &) = delete;

    plat::GLContextPtr lockFirst()
    {
        m_manager->makeContextCurrent(0);
        m_locked = m_manager->lockCurrentContext();
        return m_locked;
    }

private:
    std::shared_ptr<ContextManager> m_manager;
    plat::GLContextPtr m_saved;
    plat::GLContextPtr m_locked;
};

} // namespace

std::shared_ptr<TextureManagerImpl> TextureManagerImpl::initWithManager(const std::shared_ptr<ContextManager> &manager)
{
    if (!manager)
        throw plat::Exception(QStringLiteral("NoManager"),
                              QStringLiteral("Cannot initialize a texture manager with a nil context manager"));
    return std::make_shared<TextureManagerImpl>(ConstructionKey(), manager);
}

TextureManagerImpl::TextureManagerImpl(ConstructionKey, std::shared_ptr<ContextManager> manager)
    : m_contextManager(std::move(manager))
    , m_maxTextureSize(m_contextManager->maximumTextureSize())
{}

TextureManagerImpl::~TextureManagerImpl()
{
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Deallocating the Texture Manager %p",
                       static_cast<const void *>(this));
    cleanUp();
}

QString TextureManagerImpl::description() const
{
    return plat::format("<TextureManagerImpl %p>", static_cast<const void *>(this));
}

void TextureManagerImpl::addTexture(const std::shared_ptr<AbstractTexture> &texture)
{
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    m_textures.push_back(texture);
}

std::shared_ptr<OpenGLTexture> TextureManagerImpl::allocateNewTexture()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
        if (m_cleanedUp)
            return nullptr;
    }
    std::shared_ptr<OpenGLTexture> texture = OpenGLTexture::openGLTextureWithManager(shared_from_this());
    addTexture(texture);
    return texture;
}

std::shared_ptr<OpenGLTexture> TextureManagerImpl::allocateNewVRAMTexture(QSizeF size, std::uint32_t)
{
    return allocateNewVRAMTexture(size, false);
}

std::shared_ptr<OpenGLTexture> TextureManagerImpl::allocateNewVRAMTexture(QSizeF size, bool yuv)
{
    if (size == QSizeF(0, 0))
        throw plat::Exception(QStringLiteral("InvalidSize"),
                              QStringLiteral("Must specify a non-zero size for the texture"));
    std::shared_ptr<OpenGLTexture> texture = allocateNewTexture();
    if (!texture)
        return nullptr;
    texture->bindToTextureRectangleExt();
    const std::shared_ptr<ContextManager> contexts = contextManager();
    if (!contexts)
        return texture;
    plat::withLockedContext(contexts->currentNSOpenGLContext(), [&](const plat::GLLockedContext &context) {
        // '2vuy' pictures are held as RGBA8 texels of pixel pairs.
        const std::uint32_t pixelFormat = yuv ? plat::kPixelFormat422YpCbCr8 : plat::kPixelFormat32BGRA;
        const plat::GLFunctions &gl = context.gl();
        gl.BindTexture(GL_TEXTURE_RECTANGLE, texture->textureID());
        gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8,
                      plat::GLTextureTransfer::textureWidthForPixelFormat(pixelFormat, int(size.width())),
                      int(size.height()), 0, yuv ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        context.errorTest(QStringLiteral("Unable to create a on-GPU texture, %ld"));
    });
    return texture;
}

std::shared_ptr<NSOpenGLPBufferTexture> TextureManagerImpl::allocateNewNSPBuffer(QSizeF size)
{
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    if (m_cleanedUp)
        return nullptr;
    std::shared_ptr<NSOpenGLPBufferTexture> texture = NSOpenGLPBufferTexture::nsOpenGLTextureWithManager(
        shared_from_this(), size);
    if (texture)
        m_textures.push_back(texture);
    return texture;
}

void TextureManagerImpl::checkLookupTableLayout(std::int32_t size, std::int32_t unit, std::int32_t inputs,
                                                const QByteArray &data)
{
    if (inputs != kLookupTableInputs)
        plat::Exception::raise(QStringLiteral("Unknown format"),
                               "Expected 3 inputs, got %d. Don't know how to support anything other than a 3D lookup "
                               "table right now.",
                               inputs);
    // The upload reads 16-bit RGB entries whatever the caller says.
    if (unit != kLookupTableUnitBytes)
        plat::Exception::raise(QStringLiteral("Unknown format"),
                               "Expected units of 2 bytes, got %d. Only 16-bit lookup tables are supported.", unit);
    if (size < 1)
        plat::Exception::raise(QStringLiteral("InvalidSize"), "A 3D lookup table needs a positive size, got %d", size);
    // 64-bit arithmetic: a large size must not wrap around into a small length.
    const qint64 expected = qint64(size) * size * size * unit * inputs;
    const qint64 length = data.size();
    if (length < expected)
        plat::Exception::raise(QStringLiteral("DataTooShort"),
                               "Length of data %ld < expected data size (%d x %d x %d x %d x %d == %d", length, size,
                               size, size, inputs, unit, expected);
    if (length > expected)
        plat::Exception::raise(QStringLiteral("DataTooLong"),
                               "Length of data %ld > expected data size (%d x %d x %d x %d x %d == %d", length, size,
                               size, size, inputs, unit, expected);
}

std::shared_ptr<OpenGLTexture> TextureManagerImpl::allocateNew3DLUTWithSize(std::int32_t size,
                                                                            std::int32_t sizeOfEachUnit,
                                                                            std::int32_t numberOfInputs,
                                                                            const QByteArray &data)
{
    const std::shared_ptr<ContextManager> contexts = contextManager();
    if (!contexts)
        return nullptr;
    SavedContextScope scope(contexts);
    const plat::GLContextPtr context = scope.lockFirst();
    if (!context) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "No OpenGL context - can't allocate 3D LUT");
        return nullptr;
    }
    // Checked before the texture is made, so a refused table leaves no texture behind.
    checkLookupTableLayout(size, sizeOfEachUnit, numberOfInputs, data);
    const plat::GLFunctions &gl = context->functions();
    GLint maximumSide = 0;
    gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maximumSide);
    if (size > maximumSide)
        plat::Exception::raise(QStringLiteral("InvalidSize"), "A 3D lookup table of size %d exceeds the limit %d", size,
                               maximumSide);
    std::shared_ptr<OpenGLTexture> texture = allocateNewTexture();
    if (!texture)
        return nullptr;
    texture->bindToTexture3D();
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    contexts->checkOpenGLError(QStringLiteral("Unable to create a 3D LUT texture, %ld"), context);
    gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGB16, size, size, size, 0, GL_RGB, GL_UNSIGNED_SHORT, data.constData());
    return texture;
}

void TextureManagerImpl::returnTexture(const std::shared_ptr<AbstractTexture> &texture)
{
    if (!texture)
        return;
    texture->cleanUp();
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    std::erase(m_textures, texture);
}

void TextureManagerImpl::cleanUp()
{
    std::vector<std::shared_ptr<AbstractTexture>> textures;
    {
        std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
        textures.swap(m_textures);
        m_cleanedUp = true;
    }
    for (const std::shared_ptr<AbstractTexture> &texture : textures)
        texture->cleanUp();
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    m_contextManager.reset();
}

bool TextureManagerImpl::ownsTexture(const std::shared_ptr<AbstractTexture> &texture)
{
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    return std::find(m_textures.begin(), m_textures.end(), texture) != m_textures.end();
}

std::shared_ptr<ContextManager> TextureManagerImpl::contextManager()
{
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    return m_contextManager;
}

QSizeF TextureManagerImpl::maxTextureSize() { return m_maxTextureSize; }

std::uint64_t TextureManagerImpl::numberOfTexturesAllocated()
{
    std::lock_guard<std::recursive_mutex> guard(m_arrayLock);
    return m_textures.size();
}
