#pragma once
// The row of action buttons of one segment layer. It hangs in the
// timeline's "actionsContainer" layer, not in its segment layer's tree, and
// the container's actions layout places it beside the segment's still
// thumbnail. Its sublayers are the buttons; their count sets its width.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

class SegmentLayer;

class QLXSHAREDEDITING_EXPORT ActionsLayer : public ScaleAwareLayer
{
public:
    static std::shared_ptr<ActionsLayer> actionsLayerWithOwner(const std::shared_ptr<SegmentLayer> &owner);

    std::shared_ptr<SegmentLayer> owner() const { return m_owner.lock(); }
    void setOwner(const std::weak_ptr<SegmentLayer> &owner) { m_owner = owner; }
    // The opacity the row shows when it has room: 0.5 toned down, 1.0
    // highlighted (the layout hides a row without room and shows it again
    // at this opacity).
    float shownOpacity() const { return m_shownOpacity; }
    void setShownOpacity(float opacity);

private:
    std::weak_ptr<SegmentLayer> m_owner;
    float m_shownOpacity = 0.5f;
};
