#pragma once
// The list of notice banners: their views stacked top to bottom, 8 points
// apart, 20 points from every side of the list.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "UI/Notifications/NotificationController.h"

#include <QtCore/QList>

class VORTIQKELVANEAPP_EXPORT NotificationsViewController : public BaseViewController
{
public:
    NotificationsViewController();
    ~NotificationsViewController() override;

    QString sceneClassName() const override;

    const QList<NotificationControllerPtr> &notifications() const { return m_notifications; }
    // Replaces the list (a copy of it) and its views.
    void setNotifications(const QList<NotificationControllerPtr> &notifications);
    QList<QWidget *> notificationViews() const;

    void updateViewConstraints() override;

private:
    void detachViews();

    QList<NotificationControllerPtr> m_notifications;
};
