#include "UI/Notifications/NotificationsViewController.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtWidgets/QVBoxLayout>

NotificationsViewController::NotificationsViewController() = default;

NotificationsViewController::~NotificationsViewController()
{
    // The banners belong to their controllers, not to this list.
    if (isViewLoaded())
        detachViews();
}

QString NotificationsViewController::sceneClassName() const { return QStringLiteral("NotificationsViewController"); }

void NotificationsViewController::detachViews()
{
    QWidget *list = view();
    delete list->layout();
    for (QWidget *child : list->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

void NotificationsViewController::setNotifications(const QList<NotificationControllerPtr> &notifications)
{
    detachViews();
    m_notifications.clear();
    for (const NotificationControllerPtr &notification : notifications) {
        // The same banner twice would be one view in two places.
        if (notification && !m_notifications.contains(notification))
            m_notifications.append(notification);
    }
    QWidget *list = view();
    for (const NotificationControllerPtr &notification : m_notifications) {
        QWidget *banner = notification->view();
        banner->setParent(list);
        notification->viewWillAppear();
        banner->show();
    }
    setNeedsUpdateConstraints();
}

QList<QWidget *> NotificationsViewController::notificationViews() const
{
    QList<QWidget *> views;
    for (const NotificationControllerPtr &notification : m_notifications)
        views.append(notification->view());
    return views;
}

void NotificationsViewController::updateViewConstraints()
{
    QWidget *list = view();
    const int spacing = int(UIConstants::standardSpacing());
    const int inset = int(UIConstants::standardInset());
    delete list->layout();
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    for (QWidget *banner : notificationViews())
        column->addWidget(banner);
    BaseViewController::updateViewConstraints();
}
