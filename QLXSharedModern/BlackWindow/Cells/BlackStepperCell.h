#pragma once
// The dark stepper cell (QLXStepper): the heads-up look (two halves with
// their arrows, the pressed half in the pushed gradient) and one undo step
// per press with its autorepeat: the start goes out before the first step,
// the end before the stepper stops tracking.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

class QLXStepper;

class QLXSHAREDMODERN_EXPORT BlackStepperCell : public QLXDarkCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    explicit BlackStepperCell(QLXStepper *control);
    ~BlackStepperCell() override;

    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    const QString &keyPath() const { return m_tracking.keyPath(); }

    // The upper (+1) and lower (-1) halves of the frame.
    static QRectF halfRect(const QRectF &frame, int direction);

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;

protected:
    void beforeControlTracking(TrackingPhase phase) override;

private:
    QString m_themeKey;
    ZephroCustomUndoTrackingState m_tracking;
};
