#pragma once
// Wraps buffers of a pool sized like the rectangle texture bound now as
// sample buffers dated at the timeline's playhead (the shared-surface way of
// handing frames over, kept beside the read-back of WriteImageDrawCallback).
//
// Threads: the rendering thread, with the context current; the pool field
// is guarded by the object's mutex.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>

#include <osg/Drawable>

#include <memory>
#include <mutex>

class PixelBufferPool;
class UserInterfaceState;

class QLXSHAREDEDITING_EXPORT IOSurfaceWriterCallback : public osg::Drawable::DrawCallback
{
public:
    explicit IOSurfaceWriterCallback(const std::shared_ptr<UserInterfaceState> &state);

    // Width and height of level 0 of the rectangle texture bound now (zero
    // without a current context).
    QSizeF sizeOfBoundTextureRect() const;
    // Makes the pool (32-bit, surface-backed, OpenGL-compatible buffers of
    // the bound texture's size) when there is none.
    void checkAndCreatePool();
    // A pool buffer as a sample buffer presented at the playhead; null and
    // *error ("Cannot get a buffer from the pool") when the pool has none.
    plat::SampleBufferPtr synchronizeWithCurrentIOSurfaceRef(plat::ErrorPtr *error = nullptr);
    std::shared_ptr<PixelBufferPool> pool() const;

protected:
    ~IOSurfaceWriterCallback() override;

private:
    std::weak_ptr<UserInterfaceState> m_state;
    mutable std::mutex m_mutex;
    std::shared_ptr<PixelBufferPool> m_pool; // guarded by m_mutex
};
