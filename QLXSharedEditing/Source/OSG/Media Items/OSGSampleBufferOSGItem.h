#pragma once
// A scene item whose picture is the most recent video sample buffer handed
// to it: at each draw the buffer becomes a rectangle texture through the
// item's texture cache (QLXOpenGLTextureCache, one upload per new buffer)
// and the item's CustomTextureRectangle binds it. Texture coordinates are in
// pixels and follow the pixel size of the arriving buffers; the geometry
// keeps the segment's size. An item that shows its pictures in a 2D texture
// (showsPicturesIn2DTexture(): the live screen, and a movie's item on a
// renderer that runs on the CPU) has a CustomTexture2D bind
// it instead, its coordinates in fractions of the picture (1 for w and h
// below), and the outline's still in pixels.
//
//   visible object, unit 0: (0, h) (w, h) (w, 0) (0, 0)
//   visible object, unit 1: (-w/2, -h/2) (w/2, -h/2) (w/2, h/2) (-w/2, h/2)
//   reflection,     unit 0: (0, h) (0, 0) (w, 0) (w, h)
//
// Unit 0's rows run the other way, 0 at the bottom, for a picture the
// texture keeps bottom row first (GLPixelBufferUpload::storesRowsBottomFirst
// and storesRowsBottomFirstIn2D).
//
// Unit 1 is the item shader's rounded outline, which the shader measures in
// the geometry's scaled points: after the pixel coordinates are written it is
// laid again over the geometry (w and h above are then the scaled size in
// points), so a frame larger than the segment is not cut at its edges.
//
// Threads: buffers arrive on any thread (a player's seek, the main queue for
// live frames); drawing runs on the thread that draws the scene with its
// context current. m_bufferLock (recursive, one per item) guards the held
// buffer only and is a leaf: a draw takes its own reference under the lock
// and makes the texture outside it; a new buffer is swapped in under it and
// the coordinates (scene graph lock) and repaint request follow outside it. The texture cache and the last texture name belong to
// the drawing thread (one draw at a time, under the scene's graph lock).
// The repaint flag survives the update traversal (resetRepaintFlags() does
// nothing here) until a draw has made the texture of the new buffer.
//
// The visible quad's draw callback (TexelAlignedSampling) samples the
// picture nearest where it lands texel for pixel: the same pixels for less
// work.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextureProvider.h"

#include "Platform/GL/GLContext.h"
#include "Platform/Media/SampleBuffer.h"

#include <cstdint>
#include <memory>
#include <mutex>

class QLXOpenGLTextureCache;

class QLXSHAREDEDITING_EXPORT OSGSampleBufferOSGItem : public BaseOSGMediaItem, public OSGTextureProvider
{
public:
    // A new item of the class T (this class or one derived from it).
    template <class T = OSGSampleBufferOSGItem>
    static std::shared_ptr<T> sampleBufferItemForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                         const std::shared_ptr<OSGBasicScene> &scene,
                                                         const std::shared_ptr<OSGBasicScene> &undo)
    {
        return BaseOSGMediaItem::mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    explicit OSGSampleBufferOSGItem(ConstructionKey key);
    ~OSGSampleBufferOSGItem() override;

    void initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                         const std::shared_ptr<OSGBasicScene> &scene,
                         const std::shared_ptr<OSGBasicScene> &undo) override;
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;

    // The buffer to show (null before the first one or after null was set).
    plat::SampleBufferPtr bufferToBePainted() const;
    void setBufferToBePainted(const plat::SampleBufferPtr &buffer);
    // The held buffer's presentation time, or the invalid time.
    plat::MediaTime bufferPresentationTime() const;

    QSizeF trackDimensions() const;
    void setTrackDimensions(const QSizeF &pixels);

    // OSGTextureProvider: the texture of the current buffer, made at most
    // once per new buffer in the current context; 0 when there is none.
    unsigned int currentTextureForOSGItem() override;
    bool currentTextureIsOpaque() const override { return m_lastTextureOpaque; }
    std::uint32_t fetchTextureIdFromTextureCache(const plat::PixelBufferPtr &imageBuffer,
                                                 const plat::GLContextPtr &context);
    std::uint32_t lastTexNumVendedFromCache() const { return m_lastTexNumVendedFromCache; }
    // How many textures were made from buffers (tests and the benchmark).
    int texturesMade() const { return m_texturesMade; }

    // The encoded size of the buffer's picture; an empty size without one.
    static QSizeF getSizeOfBufferInEncodedPixels(const plat::SampleBufferPtr &buffer);
    bool setUVCoordinates(const QSizeF &pixels, plat::ErrorPtr *error = nullptr);
    bool setTextureUVCoords(osg::Geometry *geometry, const QSizeF &pixels, bool isReflectionGeometry,
                            const QString &name, plat::ErrorPtr *error = nullptr);
    bool setGeometrySizeFromSegment(plat::ErrorPtr *error = nullptr);
    bool adjustTextureCoordinatesIfRequired(plat::ErrorPtr *error = nullptr);
    // The texture of unit 0 of the visible object's state set, or null.
    osg::Texture *texture() const;
    void cleanUpOpenGLResources();

    void freeResourcesAfterItemRemovedFromOSGGraph() override;
    void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &master) override;
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;
    // Nothing: the repaint flag lives until the texture is made.
    void resetRepaintFlags() override {}

    // Whether the item shows its pictures through a 2D texture (coordinates
    // in fractions of the picture; 'BGRA', 'BGRX' and '2vuy' buffers alone;
    // 'BGRX', '2vuy' and 'BGRA' tagged plat::kPixelBufferOpaqueAlphaKey
    // opaque in the texture) rather than a rectangle texture; the software
    // renderer draws such a picture landing texel for pixel on its fast
    // path. Asked once, when the item is made.
    virtual bool showsPicturesIn2DTexture() const { return false; }

protected:
    mutable std::recursive_mutex m_bufferLock;

private:
    void keepOutlineInShaderUnits();

    plat::SampleBufferPtr m_bufferToBePainted; // m_bufferLock
    mutable std::mutex m_dimensionsMutex; // leaf
    QSizeF m_trackDimensions; // m_dimensionsMutex
    std::unique_ptr<QLXOpenGLTextureCache> m_textureCache; // drawing thread
    std::uint32_t m_lastTexNumVendedFromCache = 0; // drawing thread
    int m_texturesMade = 0; // drawing thread
    bool m_lastTextureOpaque = false; // drawing thread
    bool m_in2DTexture = false; // set once, at initWithSegment
    QSizeF m_coordinatePixels; // graph lock: the pixel size the coordinates were last set for
    // Graph lock: whether the coordinates were last set for a picture whose
    // rows the texture keeps bottom first (in a 2D texture a 'BGRX' or
    // '2vuy' picture; a 'BGRA' one, in either texture, as its buffer stores
    // them).
    bool m_coordinatesBottomFirst = false;
};

using OSGSampleBufferOSGItemPtr = std::shared_ptr<OSGSampleBufferOSGItem>;
