#include "QLXSharedModern/BlackWindow/NormalStepperCell.h"

#include "QLXSharedModern/BlackWindow/QLXStepper.h"

NormalStepperCell::NormalStepperCell(QLXStepper *control)
    : QLXControlCell(control)
{}

NormalStepperCell::~NormalStepperCell() = default;

void NormalStepperCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                    const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void NormalStepperCell::beforeControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}
