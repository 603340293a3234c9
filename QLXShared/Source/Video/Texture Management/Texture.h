#pragma once
// The operations every texture offers (AbstractTexture is the base of the
// family).
//
// Threads: see AbstractTexture.h.
#include "QLXSharedExport.h"

#include "Platform/GL/GLContext.h"

#include <cstdint>
#include <memory>

class TextureManager;

class QLXSHARED_EXPORT Texture
{
public:
    virtual ~Texture() = default;

    virtual void bindToTextureRectangleExt() = 0;
    virtual void bindToTexture3D() = 0;
    virtual void deleteTexture() = 0;
    virtual void saveCurrentTextureParameters() = 0;
    virtual void restoreSavedTextureParamters() = 0;
    virtual void linearAndClampToEdge() = 0;
    virtual void trilinearInterpolationFor3DLUT() = 0;
    virtual void setTextureStorageHintApple(std::uint32_t hint, std::uint32_t unpackClientStorage) = 0;
    virtual void setPackAndUnpackRowLength(std::int32_t length) = 0;
    virtual void setPackRowLength(std::int32_t length) = 0;
    virtual void setUnpackRowLength(std::int32_t length) = 0;
    virtual plat::GLContextPtr owningContext() const = 0;
    virtual std::shared_ptr<TextureManager> manager() const = 0;
    virtual bool valid() const = 0;
};
