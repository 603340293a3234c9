#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"

#include <QtWidgets/QSlider>

NormalSliderCell::NormalSliderCell(QSlider *control)
    : QLXControlCell(control)
{}

NormalSliderCell::~NormalSliderCell() = default;

void NormalSliderCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                   const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void NormalSliderCell::beforeControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}
