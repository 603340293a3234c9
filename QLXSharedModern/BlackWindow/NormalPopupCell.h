#pragma once
// A pop-up cell that keeps the platform's look and reports each choice as
// one continuous edit: started when its menu (the pop-up list) opens,
// completed when an item is chosen, before the pop-up's own connections to
// activated() run. A list closed without a choice sends only the start.
//
// The cell is attached when the pop-up is made, before others connect to
// activated(), so its end message comes first; the control's own
// connections are never touched.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/QLXControlCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

class QComboBox;

class QLXSHAREDMODERN_EXPORT NormalPopupCell : public QLXControlCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    explicit NormalPopupCell(QComboBox *control);
    ~NormalPopupCell() override;

    // Stores target and key path; from then on the cell follows the menu
    // (start on opening) and takes the control's action (end on a choice).
    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;

    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    void setTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target)
    {
        m_tracking.setTrackingTarget(target);
    }
    const QString &keyPath() const { return m_tracking.keyPath(); }
    void setKeyPath(const QString &keyPath) { m_tracking.setKeyPath(keyPath); }

    // Every item may be chosen.
    bool validateMenuItem(int index) const;
    // The list is about to show.
    void menuWillOpen();
    // The control's action: an item was chosen.
    void menuItemWasSelected(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZephroCustomUndoTrackingState m_tracking;
    QPointer<QWidget> m_menuContainer;
    bool m_followsMenu = false;
};
