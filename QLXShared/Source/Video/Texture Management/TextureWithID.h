#pragma once
// A texture with one OpenGL texture name (OpenGLTexture).
//
// Threads: see AbstractTexture.h.
#include "QLXShared/Source/Video/Texture Management/Texture.h"

#include <QtCore/QSizeF>

class QLXSHARED_EXPORT TextureWithID : public virtual Texture
{
public:
    // The name meaning "none".
    static constexpr std::uint32_t kNoTexture = 0xFFFFFFFFu;

    virtual void bindTextureOfSize(QSizeF size, const void *memory) = 0;
    virtual std::uint32_t textureID() const = 0;
};
