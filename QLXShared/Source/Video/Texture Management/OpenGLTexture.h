#pragma once
// One OpenGL texture name (kNoTexture when none) made on the texture
// manager's context; "texture:%d" / "(INVALID)texture:%d" describe it.
//
// Threads: see AbstractTexture.h.
#include "QLXShared/Source/Video/Texture Management/AbstractTexture.h"
#include "QLXShared/Source/Video/Texture Management/TextureWithID.h"

class QLXSHARED_EXPORT OpenGLTexture : public AbstractTexture, public TextureWithID
{
public:
    // A texture with a new name; without a lockable context it logs and
    // keeps kNoTexture.
    static std::shared_ptr<OpenGLTexture> openGLTextureWithManager(const std::shared_ptr<TextureManager> &manager);

    OpenGLTexture();
    ~OpenGLTexture() override;

    bool isEqual(const AbstractTexture &other) const override;
    bool valid() const override;
    void cleanupSubclassResources(const plat::GLContextPtr &context) override;
    void bindToTextureRectangleExt() override;
    void bindToTexture3D() override;
    // Uploads width x height BGRA pixels from memory into the rectangle
    // texture (a copy: the memory may go afterwards). Raises
    // "OpenGLTexture" for null memory or an empty size, "OpenGLError" when
    // the upload fails.
    void bindTextureOfSize(QSizeF size, const void *memory) override;
    std::uint32_t textureID() const override;
    QString description() const;

protected:
    // Generates the name under the context lock; false without a context.
    bool generateName();
    void setTextureID(std::uint32_t name);

private:
    std::uint32_t m_textureID = kNoTexture; // guarded by m_mutex
};

using OpenGLTexturePtr = std::shared_ptr<OpenGLTexture>;
