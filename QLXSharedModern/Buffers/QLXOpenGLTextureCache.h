#pragma once
// Turns pixel buffers into OpenGL textures for the scene items that paint
// sample buffers. The cache is made for the first OpenGL context it is given
// and kept for every later call, whatever context is passed then; it keeps
// the last texture it made alive until the next one is made (or the cache is
// cleaned up), then deletes it.
//
// Runs on the thread whose OpenGL context (the cache's) is current; takes no
// lock. Deleting textures needs that context current: clean up while it is.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QPointer>

#include <cstdint>

class QOpenGLContext;

class QLXSHAREDMODERN_EXPORT QLXOpenGLTextureCache
{
public:
    QLXOpenGLTextureCache();
    ~QLXOpenGLTextureCache();
    QLXOpenGLTextureCache(const QLXOpenGLTextureCache &) = delete;
    QLXOpenGLTextureCache &operator=(const QLXOpenGLTextureCache &) = delete;

    // Deletes the last texture, then forgets the cache's context.
    void cleanUpOpenGLResources();

    // The context the cache was made for, made on first use with `context`;
    // null and *error when there is no context to make it for.
    QOpenGLContext *currentCache(QOpenGLContext *context, plat::ErrorPtr *error = nullptr);

    // A new rectangle texture holding the buffer's pixels (the previous one is
    // deleted); its name, or 0 and *error on failure.
    std::uint32_t createTextureFromImage(const plat::PixelBufferPtr &pixelBuffer, QOpenGLContext *context,
                                         plat::ErrorPtr *error = nullptr);

    QOpenGLContext *textureCache() const { return m_textureCache; }
    void setTextureCache(QOpenGLContext *context);
    // The last texture made (0 when none).
    std::uint32_t lastTextureReference() const { return m_lastTextureReference; }
    // Deletes the previous texture (when there was one and a cache exists)
    // and keeps the new one.
    void setLastTextureReference(std::uint32_t textureName);

private:
    QPointer<QOpenGLContext> m_textureCache;
    std::uint32_t m_lastTextureReference = 0;
};
