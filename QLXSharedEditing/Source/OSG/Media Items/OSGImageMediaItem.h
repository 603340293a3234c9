#pragma once
// The base of items whose picture the program paints itself (pictures, text,
// shapes, key presses, gestures): the bitmap (an osg::Image of the item's
// texture size) shown through a 2D texture on the visible object, and the
// repaint cycle that the base item's update traversal runs:
//   _startDrawImage()  a bitmap of the current size (kept while it is within
//                      one pixel of it) and a drawing context over it,
//   _drawImage()       the subclass paints,
//   _endDrawImage()    the texture is marked for upload; the flag cleared.
//
// Threads: as the base item (the graph lock guards the bitmap and texture).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include <osg/Image>
#include <osg/Texture2D>

class QLXSHAREDEDITING_EXPORT OSGImageMediaItem : public BaseOSGMediaItem
{
public:
    explicit OSGImageMediaItem(ConstructionKey key);
    ~OSGImageMediaItem() override;

    template <class T = OSGImageMediaItem>
    static std::shared_ptr<T> osgMediaItemWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                      const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                      const std::shared_ptr<OSGBasicScene> &scene,
                                                      const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    void initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                         const std::shared_ptr<OSGBasicScene> &scene,
                         const std::shared_ptr<OSGBasicScene> &undo) override;
    // The base graph, then the texture and its bitmap; false with "Unable to
    // create a new OSG texture for %@" when no texture can be made.
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;

    virtual osg::Texture2D *createOSGTexture() const;
    osg::Texture *getTexture() const { return visibleObjectTexture(); }
    void setTexture(osg::Texture *texture);
    void createImageAndSetTexture();
    void setOSGImage(osg::Image *image, osg::Texture *texture);
    // A bitmap of visibleTextureSize() (truncated), BGRA bytes (the painter's
    // premultiplied 32-bit layout), rows packed to one byte; null for an
    // empty size (or for an item that renders its texture).
    virtual osg::Image *_createNewOSGImage() const;
    bool imageValid() const { return m_osgImage.valid(); }
    int imageWidth() const;
    int imageHeight() const;
    osg::Image *getImagePtr() const { return m_osgImage.get(); }
    void invalidateImage();

    // The drawing context over the bitmap; filled in by the painting class.
    virtual void releaseContexts() {}
    virtual bool drawingContextValid() const { return true; }
    virtual void createDrawingContext() {}
    virtual void _drawImage() {}

    // Answers whether the bitmap is ready to be painted.
    bool _startDrawImage();
    void _endDrawImage();
    void repaintOntoOpenGLTexture() override;

    float shadowTexReductionFactor() const override { return 1.0f; }
    float shouldDynamicallyScaleTextures() const override { return 1.0f; }
    bool sourceIsPremultipliedAlpha() const override { return false; }

protected:
    osg::ref_ptr<osg::Image> m_osgImage;
};
