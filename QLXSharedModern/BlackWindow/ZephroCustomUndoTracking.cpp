#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

void ZephroCustomUndoTrackingState::sendUndoEventStarted() const
{
    if (const auto target = m_trackingTarget.lock())
        target->groupBasedUndoEventStarted(m_keyPath);
}

void ZephroCustomUndoTrackingState::sendUndoEventCompleted() const
{
    if (const auto target = m_trackingTarget.lock())
        target->groupBasedUndoEventCompleted(m_keyPath);
}
