#pragma once
// Places the three layers of a range selector ("handleLeft", "handleRight"
// and "center") in its root layer, and holds the live pixel offsets of the
// two handles: the left one from the strip's left edge, the right one from
// its right edge, both measured inward in whole pixels.
//
// Threads: main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/LayoutManager.h"

#include <memory>

class SelectionViewController;

class QLXSHAREDEDITING_EXPORT SelectionLayoutManager : public plat::LayoutManager
{
public:
    static std::shared_ptr<SelectionLayoutManager> initWithSelectionController(
        const std::weak_ptr<SelectionViewController> &controller);

    std::shared_ptr<SelectionViewController> viewController() const { return m_viewController.lock(); }
    int leftHandlePixelOffset() const { return m_leftHandlePixelOffset; }
    void setLeftHandlePixelOffset(int offset) { m_leftHandlePixelOffset = offset; }
    int rightHandlePixelOffset() const { return m_rightHandlePixelOffset; }
    void setRightHandlePixelOffset(int offset) { m_rightHandlePixelOffset = offset; }

    // With W x H the root's frame size (whole pixels), D the handles' drawn
    // width and L, R the offsets: "handleLeft" at (L, 0, D, H), "handleRight"
    // at (W - D - R, 0, D, H), "center" between them.
    void layoutSublayersOfLayer(plat::Layer &layer) override;
    // The size of the selector's centre view.
    QSizeF preferredSizeOfLayer(plat::Layer &layer) override;
    void invalidateLayoutOfLayer(plat::Layer &layer) override;

private:
    std::weak_ptr<SelectionViewController> m_viewController;
    int m_leftHandlePixelOffset = 0;
    int m_rightHandlePixelOffset = 0;
};
