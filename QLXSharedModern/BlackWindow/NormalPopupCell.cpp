#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"
#include "QLXSharedModern/BlackWindow/PopupListWindowWatch.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>

NormalPopupCell::NormalPopupCell(QComboBox *control)
    : QLXControlCell(control)
{
    if (!control)
        return;
    // Connected now so the end message precedes connections made later.
    connect(control, &QComboBox::activated, this, &NormalPopupCell::menuItemWasSelected);
}

NormalPopupCell::~NormalPopupCell()
{
    if (m_menuContainer)
        m_menuContainer->removeEventFilter(this);
}

void NormalPopupCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                  const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
    auto *combo = qobject_cast<QComboBox *>(controlView());
    if (!combo)
        return;
    popup_list_window::watch(combo, m_menuContainer, this);
    m_followsMenu = true;
}

bool NormalPopupCell::validateMenuItem(int) const { return true; }

void NormalPopupCell::menuWillOpen() { m_tracking.sendUndoEventStarted(); }

void NormalPopupCell::menuItemWasSelected(int)
{
    if (m_followsMenu)
        m_tracking.sendUndoEventCompleted();
}

bool NormalPopupCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menuContainer && event->type() == QEvent::Show && m_followsMenu)
        menuWillOpen();
    return QLXControlCell::eventFilter(watched, event);
}
