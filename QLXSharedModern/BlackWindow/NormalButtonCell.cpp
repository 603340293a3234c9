#include "QLXSharedModern/BlackWindow/NormalButtonCell.h"

#include <QtWidgets/QAbstractButton>

NormalButtonCell::NormalButtonCell(QAbstractButton *control)
    : QLXControlCell(control)
{}

NormalButtonCell::~NormalButtonCell() = default;

void NormalButtonCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                   const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void NormalButtonCell::afterControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}
