#pragma once
// A cell: the drawing and tracking side of one control widget, which keeps
// its own Qt behaviour. The cell lives as a child of its control (one cell
// per control; attaching another replaces it) and sees the control's left
// mouse presses and releases around the control's own handling of them, so
// it can act before or after the control starts or stops tracking.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

class QLXSHAREDMODERN_EXPORT QLXControlCell : public QObject
{
    Q_OBJECT

public:
    // Attaches the cell to the control (replacing any cell it had).
    explicit QLXControlCell(QWidget *control);
    ~QLXControlCell() override;

    QWidget *controlView() const { return m_control; }
    // The cell attached to the control, or null.
    static QLXControlCell *cellOf(const QWidget *control);
    // Takes the control's cell off it (detaching it first) and deletes it.
    static void removeCell(QWidget *control);

protected:
    enum class TrackingPhase { kPress, kRelease };
    // Around the control's own handling of a left-button press or release
    // (only while the control is enabled).
    virtual void beforeControlTracking(TrackingPhase) {}
    virtual void afterControlTracking(TrackingPhase) {}
    // The cell is about to be taken off its control (replaced or removed)
    // while the control lives on.
    virtual void willDetachFromControl() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_control;
    bool m_redelivering = false;
};
