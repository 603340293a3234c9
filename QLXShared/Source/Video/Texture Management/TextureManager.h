#pragma once
// Makes textures on its context manager's selected context, keeps the list
// of those not yet returned, and cleans them all up with itself
// (TextureManagerImpl is the implementation).
//
// Threads: see TextureManagerImpl.h.
#include "QLXSharedExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>

#include <cstdint>
#include <memory>

class AbstractTexture;
class ContextManager;
class NSOpenGLPBufferTexture;
class OpenGLTexture;

class QLXSHARED_EXPORT TextureManager
{
public:
    virtual ~TextureManager() = default;

    virtual std::shared_ptr<OpenGLTexture> allocateNewTexture() = 0;
    virtual std::shared_ptr<OpenGLTexture> allocateNewVRAMTexture(QSizeF size, std::uint32_t glType) = 0;
    virtual std::shared_ptr<OpenGLTexture> allocateNewVRAMTexture(QSizeF size, bool yuv) = 0;
    virtual std::shared_ptr<NSOpenGLPBufferTexture> allocateNewNSPBuffer(QSizeF size) = 0;
    virtual std::shared_ptr<OpenGLTexture> allocateNew3DLUTWithSize(std::int32_t size, std::int32_t sizeOfEachUnit,
                                                                    std::int32_t numberOfInputs,
                                                                    const QByteArray &data) = 0;
    virtual void returnTexture(const std::shared_ptr<AbstractTexture> &texture) = 0;
    virtual void cleanUp() = 0;
    virtual bool ownsTexture(const std::shared_ptr<AbstractTexture> &texture) = 0;
    virtual std::shared_ptr<ContextManager> contextManager() = 0;
    virtual QSizeF maxTextureSize() = 0;
    virtual std::uint64_t numberOfTexturesAllocated() = 0;
};
