#pragma once
// A texture fed from an offscreen pixel buffer with its own context
// (NSOpenGLPBufferTexture).
//
// Threads: see AbstractTexture.h.
#include "QLXShared/Source/Video/Texture Management/Texture.h"

class QLXSHARED_EXPORT PBufferTexture : public virtual Texture
{
public:
    virtual void setFullScreen() = 0;
    virtual std::uint32_t currentVirtualScreenForPBufferContext() = 0;
    virtual void makePixelBufferContextCurrent() = 0;
    virtual void copyCurrentPBufferContentToContext(const plat::GLContextPtr &context, std::uint32_t colorBuffer) = 0;
};
