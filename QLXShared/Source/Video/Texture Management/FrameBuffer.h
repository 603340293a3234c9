#pragma once
// A frame-buffer object for drawing into a rectangle texture with a 2D
// set-up (OpenGLFrameBuffer is the implementation).
//
// Threads: see OpenGLFrameBuffer.h.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>
#include <memory>

class TextureWithID;

class QLXSHARED_EXPORT FrameBuffer
{
public:
    virtual ~FrameBuffer() = default;

    virtual void use() = 0;
    virtual void finish() = 0;
    virtual void clear() = 0;
    virtual void useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID, bool useQuartzOrtho, bool invertY) = 0;
    virtual void bindWithTexture(const std::shared_ptr<TextureWithID> &texture, std::uint32_t attachmentPoint) = 0;
    virtual void bindWithTextureID(std::uint32_t textureID, std::uint32_t attachmentPoint) = 0;
    virtual void bindWithTexture(const std::shared_ptr<TextureWithID> &texture) = 0;
    virtual void unbindAttachmentPoint(std::uint32_t attachmentPoint) = 0;
    virtual void useAndSet2dDrawingSizeTo(QSizeF size, const std::shared_ptr<TextureWithID> &texture) = 0;
    virtual void useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID) = 0;
    virtual void drawTextureCoordsToOriginOfFBO(QRectF rect) = 0;
    virtual void finish2dDrawingTo(const std::shared_ptr<TextureWithID> &texture) = 0;
    virtual void saveFBOParameters() = 0;
    virtual void restoreFBOParameters() = 0;
    virtual std::uint32_t frameBuffer() const = 0;
};
