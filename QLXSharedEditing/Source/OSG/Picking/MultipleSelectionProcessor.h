#pragma once
// Applies the selection rules of the scene view to the project's segments:
// the items picked under the pointer or inside the lasso, with a description
// of the event, become the selection. A click selects the frontmost item, a
// Shift-click adds or removes one, a click on one of several selected items
// keeps them all (ready to be moved together), a click on empty canvas
// clears the selection, a drag that starts with nothing selected selects
// what the lasso touches and a drag that starts with a selection leaves it
// alone (the handles move it). A segment of a collection brings its whole
// collection.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include <QtCore/QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

class BasicSegment;
class OSGMediaItem;
class OSGProjectScene;

struct _KeyState
{
    bool isShiftKeyDown = false;
};

struct _ClickState
{
    bool isMouseUp = false;
    bool isMouseDown = false;
    bool isMouseDragging = false;
    // More than 1 unit from the press position on x or on y.
    bool isDragOverThreshold = false;
    bool isSinglePointClick = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint64_t timeStamp = 0;
    _KeyState keyState;
};

class QLXSHAREDEDITING_EXPORT MultipleSelectionProcessor
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;
    using ItemList = std::vector<std::shared_ptr<OSGMediaItem>>;

    static std::shared_ptr<MultipleSelectionProcessor> initWithProject(const std::shared_ptr<OSGProjectScene> &scene);
    explicit MultipleSelectionProcessor(const std::shared_ptr<OSGProjectScene> &scene);

    void processObjectSelection(const ItemList &items, const _ClickState &clickState);
    static bool shouldSelectASingleObject(const _ClickState &clickState);
    bool selectionIsASubset(const SegmentList &segments) const;
    // Each item's segment and its collection's, once each, by ascending z-order.
    static SegmentList getSegmentsFromItems(const ItemList &items);
    static ItemList sortRectAreasByZOrder(const ItemList &items);
    static SegmentList segmentsFor(const ItemList &items);

    std::shared_ptr<OSGProjectScene> projectScene() const { return m_projectScene.lock(); }
    bool lastEventWasAMouseDrag() const { return m_lastEventWasAMouseDrag; }
    int numSelectedObjectsAtMouseDown() const { return m_numSelectedObjectsAtMouseDown; }
    _ClickState lastClickState() const { return m_lastClickState; }

private:
    std::weak_ptr<OSGProjectScene> m_projectScene;
    bool m_lastEventWasAMouseDrag = false;
    int m_numSelectedObjectsAtMouseDown = 0;
    _ClickState m_lastClickState;
};
