#pragma once
// The item of a shape segment (and the base of gesture items): its bitmap is
// the segment's size in pixels times its scale; a change of what the shape
// looks like repaints it.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGBitmapImageMediaItem.h"

class ShapeSegment;

class QLXSHAREDEDITING_EXPORT OSGShapeMediaItem : public OSGBitmapImageMediaItem
{
public:
    explicit OSGShapeMediaItem(ConstructionKey key);
    ~OSGShapeMediaItem() override;

    template <class T = OSGShapeMediaItem>
    static std::shared_ptr<T> osgShapeItemWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                      const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                      const std::shared_ptr<OSGBasicScene> &scene,
                                                      const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    std::shared_ptr<ShapeSegment> shapeSegment() const;
    QSizeF visibleTextureSize() const override;
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    bool sourceIsPremultipliedAlpha() const override { return true; }
};
