#pragma once
// A button cell that keeps the platform's look and reports each press as one
// continuous edit: started once the button has started tracking, completed
// after the whole press, wherever the pointer is released.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/QLXControlCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

class QAbstractButton;

class QLXSHAREDMODERN_EXPORT NormalButtonCell : public QLXControlCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    explicit NormalButtonCell(QAbstractButton *control);
    ~NormalButtonCell() override;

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
    void afterControlTracking(TrackingPhase phase) override;

private:
    ZephroCustomUndoTrackingState m_tracking;
};
