#include "Platform/Foundation/NotificationObject.h"

namespace plat {

NotificationObject::NotificationObject(const QString &text)
    : m_value(text)
{}

NotificationObject::NotificationObject(const char *text)
    : m_value(text ? QVariant(QString::fromUtf8(text)) : QVariant())
{}

NotificationObject NotificationObject::fromValue(const QVariant &value)
{
    NotificationObject object;
    object.m_value = value;
    return object;
}

bool NotificationObject::matches(const NotificationObject &filter) const
{
    if (filter.m_identity)
        return m_identity == filter.m_identity;
    if (filter.m_value.isValid())
        return m_value.isValid() && m_value == filter.m_value;
    return true;
}

NotificationObject NotificationObject::filterForm() const
{
    NotificationObject filter;
    filter.m_identity = m_identity;
    filter.m_value = m_value;
    return filter;
}

bool NotificationObject::operator==(const NotificationObject &other) const
{
    return m_identity == other.m_identity && m_value == other.m_value;
}

} // namespace plat
