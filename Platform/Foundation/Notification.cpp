#include "Platform/Foundation/Notification.h"

#include <utility>

namespace plat {

Notification::Notification(QString name, NotificationObject object, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_object(std::move(object))
    , m_userInfo(std::move(userInfo))
{}

} // namespace plat
