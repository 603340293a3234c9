#pragma once
// A stepper cell that keeps the platform's look and reports each press (with
// its autorepeat) as one continuous edit: started before the first step,
// completed before the stepper stops tracking.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/QLXControlCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

class QLXStepper;

class QLXSHAREDMODERN_EXPORT NormalStepperCell : public QLXControlCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    explicit NormalStepperCell(QLXStepper *control);
    ~NormalStepperCell() override;

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;

    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    void setTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target)
    {
        m_tracking.setTrackingTarget(target);
    }
    const QString &keyPath() const { return m_tracking.keyPath(); }
    void setKeyPath(const QString &keyPath) { m_tracking.setKeyPath(keyPath); }

protected:
    void beforeControlTracking(TrackingPhase phase) override;

private:
    ZephroCustomUndoTrackingState m_tracking;
};
