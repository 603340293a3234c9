#include "QLXShared/Source/Windowing/ViewAdditions.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <memory>

namespace ViewAdditions {

namespace {

QMenu *buttonMenu(QWidget *view)
{
    if (auto *push = qobject_cast<QPushButton *>(view))
        return push->menu();
    if (auto *tool = qobject_cast<QToolButton *>(view))
        return tool->menu();
    return nullptr;
}

// Restores the sender's tool tip when the menu closes, also if the sender
// went away meanwhile.
class ToolTipSuspension
{
public:
    explicit ToolTipSuspension(QObject *sender)
        : m_widget(qobject_cast<QWidget *>(sender))
    {
        if (m_widget) {
            m_saved = m_widget->toolTip();
            m_widget->setToolTip(QString());
        }
    }
    ~ToolTipSuspension()
    {
        if (m_widget)
            m_widget->setToolTip(m_saved);
    }
    ToolTipSuspension(const ToolTipSuspension &) = delete;
    ToolTipSuspension &operator=(const ToolTipSuspension &) = delete;

private:
    QPointer<QWidget> m_widget;
    QString m_saved;
};

} // namespace

void showMenu(QWidget *view, QObject *sender, QMenu *menu, QPointF pointInWindow)
{
    if (!view || !menu)
        return;
    const ToolTipSuspension suspension(sender);
    menu->exec(view->window()->mapToGlobal(pointInWindow.toPoint()));
}

void showMenu(QWidget *view, QObject *sender)
{
    if (!view)
        return;
    if (QMenu *menu = buttonMenu(view)) {
        showMenu(view, sender, menu, menuPoint(view));
        return;
    }
    if (view->actions().isEmpty())
        return;
    QMenu actionsMenu(view);
    actionsMenu.addActions(view->actions());
    showMenu(view, sender, &actionsMenu, menuPoint(view));
}

QPointF menuPoint(const QWidget *view)
{
    if (!view)
        return {};
    const QPointF origin = view->mapTo(view->window(), QPoint(0, 0));
    return QPointF(origin.x() - 1, origin.y() + view->height() + 2);
}

} // namespace ViewAdditions
