#pragma once
// The base of the texture family: the owning texture manager and the
// context that was selected when the texture was made, binding hooks,
// filtering presets, pixel-store row lengths, and the texture binding and
// row length saved and put back around drawing.
//
// OpenGL calls are made under the lock of the context manager's selected
// context (lockCurrentContext), which is given back afterwards, also when a
// call raises; an operation does nothing when no context can be locked.
// Clean-up locks the owning context instead.
//
// Client-storage wishes are recorded (setTextureStorageHintApple) for callers
// that read them back; the driver takes no such hint, so uploads copy the
// caller's memory as usual.
//
// Threads: any thread; the fields are guarded by the texture's own mutex,
// OpenGL state by the context lock.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/Texture Management/Texture.h"

#include "Platform/GL/GLLockedContext.h"

#include <QtCore/QString>

#include <functional>
#include <mutex>

class ContextManager;

class QLXSHARED_EXPORT AbstractTexture : public virtual Texture, public std::enable_shared_from_this<AbstractTexture>
{
public:
    ~AbstractTexture() override;

    // A new texture of this class made on the texture manager's context.
    static std::shared_ptr<AbstractTexture> textureWithManager(const std::shared_ptr<TextureManager> &manager);

    virtual bool isEqual(const AbstractTexture &other) const;
    bool valid() const override;
    // Frees what the subclass made, with the owning context locked (may be null).
    virtual void cleanupSubclassResources(const plat::GLContextPtr &context);
    void bindToTexture3D() override {}
    void bindToTextureRectangleExt() override {}

    void deleteTexture() override;
    void cleanUp();
    void setTextureStorageHintApple(std::uint32_t hint, std::uint32_t unpackClientStorage) override;
    std::uint32_t textureStorageHint() const;
    std::uint32_t unpackClientStorage() const;
    void saveCurrentTextureParameters() override;
    void restoreSavedTextureParamters() override;
    void setPackRowLength(std::int32_t length) override;
    void setUnpackRowLength(std::int32_t length) override;
    void setPackAndUnpackRowLength(std::int32_t length) override;
    void linearAndClampToEdge() override;
    void trilinearInterpolationFor3DLUT() override;
    plat::GLContextPtr owningContext() const override;
    std::shared_ptr<TextureManager> manager() const override;

    std::int32_t previousTextureName() const;
    std::int32_t previousRowLength() const;

protected:
    AbstractTexture();
    // Fills manager and owning context; the factories call it once.
    void attachToManager(const std::shared_ptr<TextureManager> &manager);
    std::shared_ptr<ContextManager> contextManager() const;
    // Runs the work under the lock of the context manager's selected
    // context; false (nothing run) when none can be locked.
    bool withLockedContext(const std::function<void(const plat::GLLockedContext &)> &work) const;

    mutable std::recursive_mutex m_mutex;

private:
    void setRowLength(std::uint32_t pname, std::int32_t length, const char *message);

    std::shared_ptr<TextureManager> m_manager; // guarded by m_mutex
    plat::GLContextPtr m_owningContext; // guarded by m_mutex
    std::int32_t m_previousTextureName = 0; // guarded by m_mutex
    std::int32_t m_previousRowLength = 0; // guarded by m_mutex
    std::uint32_t m_storageHint = 0; // guarded by m_mutex
    std::uint32_t m_unpackClientStorage = 0; // guarded by m_mutex
};
