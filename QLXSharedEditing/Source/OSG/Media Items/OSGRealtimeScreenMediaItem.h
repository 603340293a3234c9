#pragma once
// The live screen's item: the sample-buffer item with the pointer drawn on
// top from the live input recorder, and an opaque grey cover that can hide
// one rectangle of the picture (the application's own preview window, so
// that the live picture does not show itself over and over).
//
//   rotation transform
//   +- visible object ... (the sample-buffer item's picture)
//   +- pointer transform (MouseCursorImagePositionCallback)
//   |  +- geode
//   |     +- geometry (MouseCursorImageUpdateCallback; cursorTexture on unit 0)
//   +- cover geode (while shown; a nested render bin after the picture)
//      +- cover quad, grey (0.29, 0.29, 0.29, 1)
//
// The pointer's data source is not owned: the item keeps it weakly and the
// callbacks reach it through a forwarder the item owns, so a source set or
// replaced after the graph was built is used from the next frame on; without
// one no pointer is drawn.
//
// Threads: the cover is changed on the main thread under the scene's graph
// lock; the pointer callbacks run in the update traversal of whoever draws.
// m_sourceMutex guards the data source only and is a leaf.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include <QtCore/QRectF>

#include <memory>
#include <mutex>

class MouseCursorDataSource;

class QLXSHAREDEDITING_EXPORT OSGRealtimeScreenMediaItem : public OSGSampleBufferOSGItem
{
public:
    static constexpr float kCoverGrey = 0.29f;

    explicit OSGRealtimeScreenMediaItem(ConstructionKey key);
    ~OSGRealtimeScreenMediaItem() override;

    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    // Builds the pointer subgraph under the rotation transform (once).
    void constructCursorNode();

    // Attaches the cover (making it the first time); twice attaches it once.
    void showCover();
    // Detaches the cover; it is kept for the next showCover().
    void hideCover();
    // Shows the cover over `rect` (points, from the captured area's lower
    // left corner), cut at the item's edges.
    void updateCoverPositionForPreviewPosition(const QRectF &rect);

    std::shared_ptr<MouseCursorDataSource> mouseCursorDataSource() const;
    void setMouseCursorDataSource(const std::weak_ptr<MouseCursorDataSource> &source);

    osg::Geode *coverGeode() const { return m_coverGeode.get(); }
    osg::Geometry *coverDrawable() const { return m_coverDrawable.get(); }
    osg::Texture2D *cursorTexture() const { return m_cursorTexture.get(); }
    osg::MatrixTransform *cursorTransform() const { return m_cursorTransform.get(); }
    bool coverIsShown() const;

    // The captured screen (opaque 'BGRX' grabs) goes through a 2D texture.
    bool showsPicturesIn2DTexture() const override { return true; }

private:
    class SourceForwarder;
    void setCoverVertices(const QRectF &rect);

    osg::ref_ptr<osg::Geode> m_coverGeode; // graph lock
    osg::ref_ptr<osg::Geometry> m_coverDrawable; // graph lock
    osg::ref_ptr<osg::Texture2D> m_cursorTexture; // graph lock
    osg::ref_ptr<osg::MatrixTransform> m_cursorTransform; // graph lock
    mutable std::mutex m_sourceMutex;
    std::weak_ptr<MouseCursorDataSource> m_mouseCursorDataSource; // m_sourceMutex
    std::shared_ptr<SourceForwarder> m_forwarder;
};
