// The editor's editing contexts: at most one small modal panel over the
// timeline, bound to the objects it edits, removed on OK, Cancel or a change
// of mode. In the ripple-delete-range mode the range selection itself lives
// in the timeline, which closes it.
#include "UI/Editing/EditingViewController.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

void EditingViewController::closeCurrentContextInterface()
{
    const auto state = userInterfaceState();
    if (state)
        state->resetPlayheadOverride();
    if (state && state->uiMode() == kModeRippleDeleteRange) {
        if (m_topLevelTrackViewController)
            m_topLevelTrackViewController->closeRippleDeleteRangeContextInterface();
        return;
    }
}

void EditingViewController::hideContextUserInterface()
{
    if (!m_contextController)
        return;
    m_contextController.reset();
}

void EditingViewController::offerRippleDeleteRangeContext() {}

void EditingViewController::startCutAnimationLayer(const SegmentList &, const plat::MediaTimeRange &) {}
