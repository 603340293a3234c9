#pragma once
// One notification: a name, the object it is about and user info.
// Threads: immutable value type; safe to share between threads.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/NotificationObject.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace plat {

class PLAT_FOUNDATION_EXPORT Notification
{
public:
    Notification() = default;
    Notification(QString name, NotificationObject object = {}, QVariantMap userInfo = {});

    const QString &name() const { return m_name; }
    const NotificationObject &object() const { return m_object; }
    const QVariantMap &userInfo() const { return m_userInfo; }

private:
    QString m_name;
    NotificationObject m_object;
    QVariantMap m_userInfo;
};

} // namespace plat
