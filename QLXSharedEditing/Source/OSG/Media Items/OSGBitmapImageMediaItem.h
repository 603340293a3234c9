#pragma once
// The item of segments painted in 2D (pictures; through its subclasses text,
// key presses, shapes and gestures): a renderer chosen once by the segment's
// kind paints the segment into the bitmap through a painter over the
// bitmap's own memory. The bitmap holds premultiplied pixels (the painter's
// 32-bit layout), so the item shader is told its source is premultiplied.
//
// The painter's y axis runs downwards from the top of the picture; the
// bitmap's first row is the bottom of the texture, so painting is flipped
// into it.
//
// Threads: as the base item (the graph lock guards the bitmap and context).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"

#include <QtGui/QImage>

class BasicRenderer;

class QLXSHAREDEDITING_EXPORT OSGBitmapImageMediaItem : public OSGImageMediaItem
{
public:
    explicit OSGBitmapImageMediaItem(ConstructionKey key);
    ~OSGBitmapImageMediaItem() override;

    // Throws "CantRender" ("Cannot render segment: %@") for a segment no
    // renderer paints.
    void initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                         const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                         const std::shared_ptr<OSGBasicScene> &scene,
                         const std::shared_ptr<OSGBasicScene> &undo) override;

    // Key presses before text, text before shapes, shapes by type, pictures;
    // null for anything else.
    static std::shared_ptr<BasicRenderer> rendererForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                             const std::shared_ptr<OSGImageMediaItem> &item);
    std::shared_ptr<BasicRenderer> renderer() const { return m_renderer; }

    void releaseContexts() override;
    bool drawingContextValid() const override { return !m_context.isNull(); }
    void createDrawingContext() override;
    void _drawImage() override;
    bool flippedCocoaContexts() const { return true; }
    bool sourceIsPremultipliedAlpha() const override { return true; }

private:
    std::shared_ptr<BasicRenderer> m_renderer;
    QImage m_context; // over m_osgImage's memory
};
