#pragma once
// The item of a text segment: its bitmap is the segment's size in pixels
// times its scale (so resizing repaints at the new size rather than
// stretching), painted with the text shown now.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGBitmapImageMediaItem.h"

#include <optional>

class TextSegment;

class QLXSHAREDEDITING_EXPORT OSGTextMediaItem : public OSGBitmapImageMediaItem
{
public:
    explicit OSGTextMediaItem(ConstructionKey key);
    ~OSGTextMediaItem() override;

    template <class T = OSGTextMediaItem>
    static std::shared_ptr<T> osgTextItemWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                     const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                     const std::shared_ptr<OSGBasicScene> &scene,
                                                     const std::shared_ptr<OSGBasicScene> &undo)
    {
        return mediaItemForSegment<T>(segment, openGLMaster, scene, undo);
    }

    std::shared_ptr<TextSegment> textSegment() const;
    // The text the renderer paints now; the segment's text here.
    virtual std::optional<QString> textForCurrentTime() const;
    // The longest tail of the string that fits the segment's text frame.
    std::optional<QString> limitTextToCoreTextFrame(const std::optional<QString> &string) const;
    QSizeF visibleTextureSize() const override;
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;
    bool sourceIsPremultipliedAlpha() const override { return true; }
};
