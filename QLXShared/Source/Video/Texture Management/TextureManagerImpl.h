#pragma once
// The texture manager of an OpenGL context manager. Textures are made on the
// context manager's selected context:
//   plain          a texture name only
//   GPU RGBA       rectangle texture, RGBA8, storage without data
//   GPU YUV        rectangle texture of '2vuy' pictures: RGBA8 of half the
//                  width, one texel per pixel pair (plat::GLTextureTransfer;
//                  plat::GLYCbCrConverter turns it into RGB)
//   pixel buffer   a texture fed from an offscreen pixel buffer
//   3D table       GL_TEXTURE_3D, GL_RGB16, size^3 entries of 16-bit RGB
//
// Raises plat::Exception "NoManager", "InvalidSize", "Unknown format",
// "DataTooShort", "DataTooLong" and, after OpenGL failures, "OpenGLError".
//
// Threads: any thread may make and return textures. The list of textures is
// guarded by the manager's recursive array lock; OpenGL calls run under the
// lock of the context manager's selected context. The 3D-table allocation
// changes the calling thread's current context for its duration.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include <mutex>
#include <vector>

class QLXSHARED_EXPORT TextureManagerImpl : public TextureManager,
                                            public std::enable_shared_from_this<TextureManagerImpl>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Raises "NoManager" for a null context manager.
    static std::shared_ptr<TextureManagerImpl> initWithManager(const std::shared_ptr<ContextManager> &manager);

    TextureManagerImpl(ConstructionKey, std::shared_ptr<ContextManager> manager);
    ~TextureManagerImpl() override;

    std::shared_ptr<OpenGLTexture> allocateNewTexture() override;
    std::shared_ptr<OpenGLTexture> allocateNewVRAMTexture(QSizeF size, std::uint32_t glType) override;
    std::shared_ptr<OpenGLTexture> allocateNewVRAMTexture(QSizeF size, bool yuv) override;
    std::shared_ptr<NSOpenGLPBufferTexture> allocateNewNSPBuffer(QSizeF size) override;
    std::shared_ptr<OpenGLTexture> allocateNew3DLUTWithSize(std::int32_t size, std::int32_t sizeOfEachUnit,
                                                            std::int32_t numberOfInputs,
                                                            const QByteArray &data) override;
    void returnTexture(const std::shared_ptr<AbstractTexture> &texture) override;
    void cleanUp() override;
    bool ownsTexture(const std::shared_ptr<AbstractTexture> &texture) override;
    std::shared_ptr<ContextManager> contextManager() override;
    QSizeF maxTextureSize() override;
    std::uint64_t numberOfTexturesAllocated() override;

    QString description() const;

private:
    void addTexture(const std::shared_ptr<AbstractTexture> &texture);
    static void checkLookupTableLayout(std::int32_t size, std::int32_t unit, std::int32_t inputs,
                                       const QByteArray &data);

    std::recursive_mutex m_arrayLock;
    std::shared_ptr<ContextManager> m_contextManager; // guarded by m_arrayLock
    std::vector<std::shared_ptr<AbstractTexture>> m_textures; // guarded by m_arrayLock
    bool m_cleanedUp = false; // guarded by m_arrayLock
    QSizeF m_maxTextureSize; // fixed at creation
};
