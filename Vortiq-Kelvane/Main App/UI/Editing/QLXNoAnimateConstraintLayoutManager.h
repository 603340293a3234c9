#pragma once
// The layout manager of the editor's root layer: places the sublayers by
// their constraints, as the plain constraint layout manager does, and while
// allowAnimation is false (the default) does so with implicit animations
// switched off for that pass only: the frames jump, and the rest of the
// enclosing transaction keeps its own setting. The editor switches animation
// off while the window is being resized.
//
// Threads: main thread (layout runs there).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Layers/ConstraintLayoutManager.h"

#include <memory>

class VORTIQKELVANEAPP_EXPORT QLXNoAnimateConstraintLayoutManager : public plat::ConstraintLayoutManager
{
public:
    static std::shared_ptr<QLXNoAnimateConstraintLayoutManager> layoutManager();

    bool allowAnimation() const { return m_allowAnimation; }
    void setAllowAnimation(bool allow) { m_allowAnimation = allow; }

    void layoutSublayersOfLayer(plat::Layer &layer) override;

private:
    bool m_allowAnimation = false;
};
